#include "config/history_model.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "core/tire_values.h"

namespace ventiq::history {
namespace {

constexpr std::size_t kPositions = kPositionCodes.size();

bool Digits(std::string_view text, std::size_t at, std::size_t count, int& value) {
  value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t DaysFromCivil(int year, int month, int day) {
  year -= month <= 2 ? 1 : 0;
  const int era = (year >= 0 ? year : year - 399) / 400;
  const int yearOfEra = year - era * 400;
  const int dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return static_cast<std::int64_t>(era) * 146097 + dayOfEra - 719468;
}

int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// A number written with a period, as the plug-in writes it whatever the
// locale: an optional minus, digits, and a period with digits. Read here
// rather than by the C library, whose conversion consults the locale and is
// the larger part of reading a week of rows on some runtimes.
bool Number(std::string_view field, float& value) {
  if (field.empty()) {
    value = kNone;
    return true;
  }
  std::size_t at = field[0] == '-' ? 1 : 0;
  const std::size_t digitsFrom = at;
  std::uint64_t whole = 0;
  while (at < field.size() && field[at] >= '0' && field[at] <= '9' && at - digitsFrom < 15) {
    whole = whole * 10 + static_cast<std::uint64_t>(field[at++] - '0');
  }
  if (at == digitsFrom) return false;
  std::uint64_t fraction = 0;
  double scale = 1;
  if (at < field.size() && field[at] == '.') {
    const std::size_t fractionFrom = ++at;
    while (at < field.size() && field[at] >= '0' && field[at] <= '9' && at - fractionFrom < 9) {
      fraction = fraction * 10 + static_cast<std::uint64_t>(field[at++] - '0');
      scale *= 10;
    }
    if (at == fractionFrom) return false;
  }
  if (at != field.size()) return false;
  const double number = static_cast<double>(whole) + static_cast<double>(fraction) / scale;
  value = static_cast<float>(field[0] == '-' ? -number : number);
  return true;
}

bool Flag(std::string_view field, bool& value) {
  if (field.empty() || field == "0") {
    value = false;
    return true;
  }
  value = field == "1";
  return value;
}

template <std::size_t N>
bool Indexed(std::string_view field, const std::array<std::string_view, N>& texts, std::int8_t& index) {
  index = -1;
  if (field.empty()) return true;
  for (std::size_t i = 0; i < N; ++i) {
    if (field == texts[i]) {
      index = static_cast<std::int8_t>(i);
      return true;
    }
  }
  return false;
}

std::string LocalClock(std::int64_t utc, int offsetMinutes) {
  const std::int64_t local = utc + offsetMinutes * 60;
  std::int64_t ofDay = local % 86400;
  if (ofDay < 0) ofDay += 86400;
  char text[8];
  std::snprintf(text, sizeof text, "%02d:%02d", static_cast<int>(ofDay / 3600), static_cast<int>(ofDay / 60 % 60));
  return text;
}

struct CivilDate {
  int year;
  int month;
  int day;
};

// The proleptic Gregorian date of a count of days since 1970-01-01.
CivilDate CivilFromDays(std::int64_t days) {
  const std::int64_t z = days + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t dayOfEra = z - era * 146097;
  const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const std::int64_t monthIndex = (5 * dayOfYear + 2) / 153;
  const std::int64_t month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
  return {static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0)), static_cast<int>(month),
          static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1)};
}

std::int64_t FloorDiv(std::int64_t value, std::int64_t divisor) {
  return value / divisor - (value % divisor < 0 ? 1 : 0);
}

std::string WeekdayAndDay(std::int64_t local) {
  static constexpr std::string_view kWeekdays[] = {"Thu", "Fri", "Sat", "Sun", "Mon", "Tue", "Wed"};
  const std::int64_t days = FloorDiv(local, 86400);
  const auto weekday = static_cast<std::size_t>(((days % 7) + 7) % 7);
  return std::string(kWeekdays[weekday]) + " " + std::to_string(CivilFromDays(days).day);
}

}  // namespace

std::string FormatTime(std::int64_t utc, int offsetMinutes) {
  const std::int64_t local = utc + std::int64_t{offsetMinutes} * 60;
  const std::int64_t days = FloorDiv(local, 86400);
  const std::int64_t ofDay = local - days * 86400;
  const CivilDate date = CivilFromDays(days);
  const int offset = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", date.year, date.month, date.day,
                static_cast<int>(ofDay / 3600), static_cast<int>(ofDay / 60 % 60), static_cast<int>(ofDay % 60),
                offsetMinutes < 0 ? '-' : '+', offset / 60, offset % 60);
  return text;
}

std::optional<RowTime> ParseTime(std::string_view text) {
  // 2026-12-13T07:15:07+01:00
  if (text.size() != 25 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
      text[16] != ':' || (text[19] != '+' && text[19] != '-') || text[22] != ':') {
    return std::nullopt;
  }
  int year, month, day, hour, minute, second, offsetHours, offsetMinutes;
  if (!Digits(text, 0, 4, year) || !Digits(text, 5, 2, month) || !Digits(text, 8, 2, day) ||
      !Digits(text, 11, 2, hour) || !Digits(text, 14, 2, minute) || !Digits(text, 17, 2, second) ||
      !Digits(text, 20, 2, offsetHours) || !Digits(text, 23, 2, offsetMinutes)) {
    return std::nullopt;
  }
  if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || hour > 23 || minute > 59 ||
      second > 59 || offsetHours > 14 || offsetMinutes > 59) {
    return std::nullopt;
  }
  const int offset = (text[19] == '-' ? -1 : 1) * (offsetHours * 60 + offsetMinutes);
  const std::int64_t local = DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
  return RowTime{local - offset * 60, offset};
}

ParsedLine ParseLine(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  ParsedLine parsed;
  if (line == kHeader || line == kHeaderWithoutTrend) {
    parsed.kind = LineKind::Header;
    return parsed;
  }
  std::array<std::string_view, kColumnCount> fields;
  std::size_t count = 0;
  std::size_t start = 0;
  // A plain loop: the runtime's memchr is a slow one on some systems, and the fields are short.
  for (std::size_t i = 0; i <= line.size(); ++i) {
    if (i == line.size() || line[i] == ',') {
      // A decimal comma splits a number into two fields: too many fields.
      if (count == fields.size()) return parsed;
      fields[count++] = line.substr(start, i - start);
      start = i + 1;
    }
  }
  // Rows written before the trend column have one field less.
  if (count != fields.size() && count != static_cast<std::size_t>(kColumnCountWithoutTrend)) return parsed;
  const auto field = [&](Column column) {
    const auto index = static_cast<std::size_t>(column);
    return index < count ? fields[index] : std::string_view();
  };

  Row& row = parsed.row;
  const auto time = ParseTime(field(Column::Time));
  if (!time) return parsed;
  row.time = time->utc;
  row.offsetMinutes = static_cast<std::int16_t>(time->offsetMinutes);

  const std::string_view position = field(Column::Position);
  if (!Indexed(field(Column::Receiver), kReceiverTexts, row.receiver)) return parsed;
  const auto onlyTimeAndReceiver = [&] {
    for (std::size_t i = static_cast<std::size_t>(Column::Sensor); i < count; ++i) {
      if (i != static_cast<std::size_t>(Column::Receiver) && !fields[i].empty()) return false;
    }
    return true;
  };
  if (position == kReceiverRow || position == kStartRow || position == kStopRow) {
    // A receiver row says only whether the receiver is there; the marks say nothing else at all.
    if (!onlyTimeAndReceiver() || (position == kReceiverRow) != (row.receiver >= 0)) return parsed;
    row.kind = position == kReceiverRow ? RowKind::Receiver : position == kStartRow ? RowKind::Start : RowKind::Stop;
    row.position = 0;
    parsed.kind = LineKind::Data;
    return parsed;
  }
  const auto code = std::find(kPositionCodes.begin(), kPositionCodes.end(), position);
  if (code == kPositionCodes.end()) return parsed;
  row.kind = RowKind::Tire;
  row.position = static_cast<std::int8_t>(code - kPositionCodes.begin() + 1);

  const std::string_view sensor = field(Column::Sensor);
  if (!sensor.empty()) {
    int number = 0;
    const auto [end, error] = std::from_chars(sensor.data(), sensor.data() + sensor.size(), number);
    if (error != std::errc() || end != sensor.data() + sensor.size() || number < 0 || number > 255) return parsed;
    row.sensor = static_cast<std::int16_t>(number);
  }
  if (!Number(field(Column::PressureKpa), row.pressureKpa) ||
      !Number(field(Column::TemperatureC), row.temperatureC) ||
      !Number(field(Column::BatteryPct), row.batteryPct) ||
      !Number(field(Column::ColdPressureKpa), row.coldPressureKpa) ||
      !Number(field(Column::TrendKpaPerHour), row.trendKpaPerHour) ||
      !Indexed(field(Column::Alert), kAlertTexts, row.alert) || !Flag(field(Column::Leak), row.leak) ||
      !Flag(field(Column::BatteryLow), row.batteryLow)) {
    return parsed;
  }
  parsed.kind = LineKind::Data;
  return parsed;
}

void AppendFileText(History& history, std::string_view text) {
  const std::size_t before = history.rows.size();
  // A row of the plug-in's takes some 70 bytes.
  history.rows.reserve(before + text.size() / 64);
  std::size_t start = 0;
  const char* const data = text.data();
  while (start < text.size()) {
    std::size_t end = start;
    while (end < text.size() && data[end] != '\n') ++end;
    if (end == text.size()) {
      // The plug-in appends whole lines; one without its end is still being written.
      ++history.skippedLines;
      break;
    }
    const std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (line.empty() || line == "\r") continue;
    const ParsedLine parsed = ParseLine(line);
    if (parsed.kind == LineKind::Data) {
      history.rows.push_back(parsed.row);
    } else if (parsed.kind == LineKind::Malformed) {
      ++history.skippedLines;
    }
  }
  // A clock set back while the plug-in ran leaves rows out of order.
  const auto byTime = [](const Row& a, const Row& b) { return a.time < b.time; };
  if (!std::is_sorted(history.rows.begin() + static_cast<std::ptrdiff_t>(before), history.rows.end(), byTime) ||
      (before > 0 && before < history.rows.size() && history.rows[before].time < history.rows[before - 1].time)) {
    std::stable_sort(history.rows.begin(), history.rows.end(), byTime);
  }
}

std::string FileInFolder(const std::string& folder, std::string_view name) {
  if (folder.empty()) return std::string(name);
  const char separator = folder.find('\\') != std::string::npos ? '\\' : '/';
  std::string path = folder;
  if (path.back() != separator) path += separator;
  return path.append(name);
}

History LoadHistory(const HistoryFiles& files, std::int64_t now) {
  History history;
  for (const std::optional<std::string>* file : {&files.rotated, &files.current}) {
    if (!*file) continue;
    history.found = true;
    AppendFileText(history, **file);
  }
  // In time order, so the rows after now are the last ones.
  const auto future = std::upper_bound(history.rows.begin(), history.rows.end(), now,
                                       [](std::int64_t t, const Row& row) { return t < row.time; });
  history.futureRows = static_cast<int>(history.rows.end() - future);
  history.rows.erase(future, history.rows.end());
  return history;
}

std::int64_t TimeTickStep(std::int64_t span, int maxTicks) {
  static constexpr std::int64_t kSteps[] = {60,   120,  300,   600,   900,   1800,
                                            3600, 7200, 10800, 21600, 43200, 86400};
  const std::int64_t ticks = std::max(1, maxTicks);
  for (const std::int64_t step : kSteps) {
    if (span / step <= ticks) return step;
  }
  // Beyond a day a step a whole number of days.
  return (span / ticks + 86399) / 86400 * 86400;
}

std::vector<TimeTick> TimeTicks(std::int64_t from, std::int64_t to, int maxTicks,
                                const std::function<int(std::int64_t)>& offsetAt) {
  std::vector<TimeTick> ticks;
  if (to <= from) return ticks;
  const std::int64_t step = TimeTickStep(to - from, maxTicks);
  // A whole multiple in local time; across a change of offset each tick is
  // aligned again, so that the labels stay on the clock's round figures.
  const auto aligned = [&](std::int64_t at) {
    const std::int64_t offset = offsetAt(at) * 60;
    std::int64_t local = at + offset;
    std::int64_t rest = local % step;
    if (rest < 0) rest += step;
    if (rest != 0) local += step - rest;
    return local - offset;
  };
  std::int64_t tick = aligned(from);
  while (tick <= to) {
    const int offset = offsetAt(tick);
    const std::int64_t local = tick + offset * 60;
    const bool midnight = ((local % 86400) + 86400) % 86400 == 0;
    if (tick >= from) ticks.push_back({tick, midnight ? WeekdayAndDay(local) : LocalClock(tick, offset)});
    std::int64_t next = aligned(tick + step);
    if (next <= tick) next = aligned(tick + 2 * step);
    tick = next;
  }
  return ticks;
}

ValueScale ChooseValueScale(double low, double high, int maxTicks) {
  if (!(low <= high) || !std::isfinite(low) || !std::isfinite(high)) {
    low = 0;
    high = 1;
  }
  if (high - low < 1e-9) {
    const double pad = std::max(1.0, std::abs(low) * 0.05);
    low -= pad;
    high += pad;
  }
  const int intervals = std::max(1, maxTicks);
  ValueScale scale;
  const double rough = (high - low) / intervals;
  double power = std::pow(10.0, std::floor(std::log10(rough)));
  for (;;) {
    bool found = false;
    for (const double factor : {1.0, 2.0, 2.5, 5.0}) {
      const double step = factor * power;
      const double first = std::floor(low / step + 1e-9) * step;
      const double last = std::ceil(high / step - 1e-9) * step;
      if ((last - first) / step <= intervals + 1e-9) {
        scale.step = step;
        scale.low = first;
        scale.high = last;
        found = true;
        break;
      }
    }
    if (found) break;
    power *= 10;
  }
  const int count = static_cast<int>(std::lround((scale.high - scale.low) / scale.step));
  for (int i = 0; i <= count; ++i) scale.ticks.push_back(scale.low + i * scale.step);
  return scale;
}

Plot BuildPlot(const History& history) {
  Plot plot;
  std::array<Run, kPositions> pressure, temperature;
  std::array<std::optional<std::int64_t>, kPositions> leakFrom, batteryFrom;

  const auto closeRun = [](std::vector<Run>& runs, Run& run, std::int64_t at) {
    if (run.empty()) return;
    if (at > run.back().time) run.push_back({at, run.back().value});
    runs.push_back(std::move(run));
    run.clear();
  };
  const auto closePeriod = [](std::vector<Period>& periods, std::optional<std::int64_t>& from, int position,
                              std::int64_t at) {
    if (!from) return;
    periods.push_back({position, *from, std::max(at, *from)});
    from.reset();
  };
  const auto closeAll = [&](std::int64_t at) {
    for (std::size_t i = 0; i < kPositions; ++i) {
      const int position = static_cast<int>(i) + 1;
      closeRun(plot.pressure[i], pressure[i], at);
      closeRun(plot.temperature[i], temperature[i], at);
      closePeriod(plot.leaks, leakFrom[i], position, at);
      closePeriod(plot.lowBatteries, batteryFrom[i], position, at);
    }
  };
  const auto extend = [&](std::vector<Run>& runs, Run& run, std::int64_t at, float value) {
    if (!Has(value)) {
      closeRun(runs, run, at);
      return;
    }
    if (!run.empty() && run.back().time == at) {
      run.back().value = value;
    } else {
      run.push_back({at, value});
    }
  };

  // The last row of the run so far: where it is known to have still polled.
  std::int64_t lastSign = history.rows.empty() ? 0 : history.rows.front().time;
  for (const Row& row : history.rows) {
    switch (row.kind) {
      case RowKind::Start:
        // A run cut off without its STOP row held its readings until its last row.
        closeAll(lastSign);
        break;
      case RowKind::Stop:
        closeAll(row.time);
        break;
      case RowKind::Receiver:
        break;
      case RowKind::Tire: {
        const auto i = static_cast<std::size_t>(row.position - 1);
        extend(plot.pressure[i], pressure[i], row.time, row.pressureKpa);
        extend(plot.temperature[i], temperature[i], row.time, row.temperatureC);
        if (row.leak && !leakFrom[i]) leakFrom[i] = row.time;
        if (!row.leak) closePeriod(plot.leaks, leakFrom[i], row.position, row.time);
        if (row.batteryLow && !batteryFrom[i]) batteryFrom[i] = row.time;
        if (!row.batteryLow) closePeriod(plot.lowBatteries, batteryFrom[i], row.position, row.time);
        break;
      }
    }
    lastSign = row.time;
  }
  closeAll(lastSign);
  return plot;
}

std::array<LatestReading, 5> LatestReadings(const History& history) {
  std::array<LatestReading, 5> latest{};
  std::size_t open = kPositions;  // tires whose newest row is still to be found
  for (auto it = history.rows.rbegin(); it != history.rows.rend() && open > 0; ++it) {
    if (it->kind != RowKind::Tire) continue;
    LatestReading& tire = latest[static_cast<std::size_t>(it->position - 1)];
    if (tire.any) continue;
    tire.any = true;
    tire.row = *it;
    --open;
  }
  return latest;
}

std::optional<ReceiverStatus> ReceiverAsOfLastRow(const History& history) {
  for (auto row = history.rows.rbegin(); row != history.rows.rend(); ++row) {
    if (row->kind == RowKind::Receiver) return static_cast<ReceiverStatus>(row->receiver);
  }
  return std::nullopt;
}

double PressureIn(double kilopascal, std::int32_t unit) { return PressureInUnit(kilopascal, unit); }

double TemperatureIn(double celsius, std::int32_t unit) {
  return unit == kFahrenheit ? celsius * 9.0 / 5.0 + 32.0 : celsius;
}

std::string PressureLabel(double valueInUnit, std::int32_t unit, const std::string& decimalSeparator) {
  // The unit's usual decimals: whole kPa, hundredths of a bar, tenths of a psi.
  static constexpr int kDecimals[] = {0, 2, 1};
  const int decimals = unit >= 0 && unit < 3 ? kDecimals[unit] : 1;
  return FormatDecimal(valueInUnit, decimals, decimalSeparator);
}

std::string TemperatureLabel(double valueInUnit, const std::string& decimalSeparator) {
  return FormatDecimal(valueInUnit, 0, decimalSeparator);
}

std::string LegendText(int position) {
  const auto i = static_cast<std::size_t>(position - 1);
  return std::string(kPositionNames.at(i)) + " (" + std::string(kPositionCodes.at(i)) + ")";
}

std::string LatestReadingText(const LatestReading& latest, const Units& units) {
  if (!latest.any) return "no readings";
  const Row& row = latest.row;
  const std::string pressureUnit(PressureUnitText(units.pressure));
  const std::string temperatureUnit(TemperatureUnitText(units.temperature));
  const auto pressure = [&](float kpa) {
    return Has(kpa) ? PressureLabel(PressureIn(kpa, units.pressure), units.pressure, units.decimalSeparator) + " " +
                          pressureUnit
                    : std::string("---");
  };
  // Two lines: the reading, then what is derived from it.
  std::string text = pressure(row.pressureKpa) + ", ";
  text += Has(row.temperatureC)
              ? TemperatureLabel(TemperatureIn(row.temperatureC, units.temperature), units.decimalSeparator) + " " +
                    temperatureUnit
              : std::string("---");
  text += ", battery ";
  text += Has(row.batteryPct) ? FormatDecimal(row.batteryPct, 0, units.decimalSeparator) + " %" : "---";
  text += "\r\ncold " + pressure(row.coldPressureKpa);
  // The plug-in's own answer at that moment, in the same words.
  if (Has(row.trendKpaPerHour)) {
    const std::string trend = TrendText(row.trendKpaPerHour, units.pressure, pressureUnit, units.decimalSeparator);
    if (!trend.empty()) text += ", " + trend;
  }
  text += " at " + LocalClock(row.time, row.offsetMinutes);
  return text;
}

std::string ReceiverText(std::optional<ReceiverStatus> status) {
  if (!status) return "Receiver: no record";
  return "Receiver: " + std::string(kReceiverTexts.at(static_cast<std::size_t>(*status)));
}

std::string NoHistoryText(const std::string& folder) {
  return "No history yet. The Ventiq plug-in writes it to " + FileInFolder(folder, kFileName) +
         " while Dashwell runs; choose Refresh to read it.";
}

std::string FutureRowsText(int rows) {
  if (rows <= 0) return {};
  return std::to_string(rows) + (rows == 1 ? " row is" : " rows are") +
         " dated after now (the clock was wrong when they were written) and not shown";
}

std::string SkippedText(int skipped) {
  if (skipped <= 0) return {};
  return std::to_string(skipped) + (skipped == 1 ? " line" : " lines") + " skipped (incomplete or unreadable)";
}

}  // namespace ventiq::history
