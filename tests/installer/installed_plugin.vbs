' The installed plug-in in the hands of a late-binding client, created by its
' programmatic identifier as a front end creates it.
' Usage: cscript //nologo installed_plugin.vbs EXPECTED-PRESSURE-LABEL
' Checks the front-left pressure label, whose unit comes from the settings
' file beside the plug-in (there is no receiver, so no reading).
' The script host stops at a script error with exit code 0, so the last line
' is the one to look for.
Option Explicit

Dim extension
On Error Resume Next
Set extension = CreateObject("Ventiq.DWExtension")
If Err.Number <> 0 Then
  WScript.Echo "FAILED: Ventiq.DWExtension cannot be created: " & Hex(Err.Number) & " " & Err.Description
  WScript.Quit 1
End If
On Error GoTo 0

Dim label : label = extension.ReturnLabel("tms_pressure_fl", "##0")
If label <> WScript.Arguments(0) Then
  WScript.Echo "FAILED: tms_pressure_fl reads [" & label & "], expected [" & WScript.Arguments(0) & "]"
  WScript.Quit 1
End If
WScript.Echo "the installed plug-in answered [" & label & "]"
Set extension = Nothing
WScript.Quit 0
