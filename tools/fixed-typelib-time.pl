#!/usr/bin/perl
# widl stamps a type library with the time it ran, twice: as text ("Created by
# WIDL version ... at <ctime>") and as the time_t that follows it as a 4-byte
# custom value. Both become the epoch, with the same lengths, so that two
# builds of one commit give the same bytes.
# Usage: fixed-typelib-time.pl FILE.tlb
use strict;
use warnings;

my $file = shift or die "usage: $0 FILE.tlb\n";
open(my $in, '<:raw', $file) or die "$file: $!\n";
my $bytes = do { local $/; <$in> };
close($in);
my $count = ($bytes =~ s/(Created by WIDL version [^\0]*? at )\w{3} \w{3} [ \d]\d \d\d:\d\d:\d\d \d{4}(\nWW\x13\x00)..../$1Thu Jan  1 00:00:00 1970$2\0\0\0\0/s);
die "$file: no creation time of widl's found\n" unless $count == 1;
open(my $out, '>:raw', $file) or die "$file: $!\n";
print $out $bytes;
close($out) or die "$file: $!\n";
