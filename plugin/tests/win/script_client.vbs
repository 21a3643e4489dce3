' The plug-in in the hands of a script host: registered with regsvr32 in a
' folder without a settings file, created by its programmatic identifier, and
' every method called as a script calls it, with variables (which a script
' passes by reference), constants (by value) and arguments left out. The
' answers must be those that a late-binding client gets. There is no receiver,
' so every reading is "no reading".
' Usage: cscript //nologo script_client.vbs TestDashwellSdk.dll Ventiq.dll FOLDER-NAME
' The script host stops at a script error without a word and with exit code 0,
' so the last line is the one to look for.
Option Explicit

Dim failures : failures = 0

Sub Check(what, got, expected)
  If TypeName(got) <> TypeName(expected) Then
    WScript.Echo "FAILED " & what & ": got a " & TypeName(got) & ", expected a " & TypeName(expected)
    failures = failures + 1
  ElseIf got <> expected Then
    WScript.Echo "FAILED " & what & ": got [" & got & "], expected [" & expected & "]"
    failures = failures + 1
  End If
End Sub

' A build file's host path as a Windows path: Wine shows the host's root as drive Z:.
Function WindowsPath(path)
  WindowsPath = Replace(path, "/", "\")
  If Left(WindowsPath, 1) = "\" Then WindowsPath = "Z:" & WindowsPath
End Function

' The degree sign: Wine's script engine has no ChrW, and 176 is the sign in the
' ANSI code pages of the Western and Central European systems.
Dim degrees : degrees = Chr(176)

Dim shell : Set shell = CreateObject("WScript.Shell")
Dim files : Set files = CreateObject("Scripting.FileSystemObject")

Function Regsvr32(arguments)
  Regsvr32 = shell.Run("regsvr32 /s " & arguments, 0, True)
End Function

Sub CheckEveryMethod()
  Dim extension, command, form, name, tire, indicator, value, direction
  On Error Resume Next
  Set extension = CreateObject("Ventiq.DWExtension")
  If Err.Number <> 0 Then
    WScript.Echo "FAILED: Ventiq.DWExtension cannot be created: " & Hex(Err.Number) & " " & Err.Description
    failures = failures + 1
    Exit Sub
  End If
  On Error GoTo 0

  ' ProcessCommand: a variable comes back replaced; a constant goes by value;
  ' the unused form may be an unset variable, Nothing or left out.
  command = "TMS"
  Check "ProcessCommand(variable ""TMS"", unset variable)", extension.ProcessCommand(command, form), 3
  Check "the command variable afterwards", command, "LOAD;TMS.skin"
  Check "ProcessCommand(""TMS"", Nothing)", extension.ProcessCommand("TMS", Nothing), 3
  command = "tMs"
  Check "ProcessCommand(variable ""tMs"") without the form", extension.ProcessCommand(command), 3
  Check "the command variable afterwards", command, "LOAD;TMS.skin"
  command = " tms"
  Check "ProcessCommand(variable "" tms"", Nothing)", extension.ProcessCommand(command, Nothing), 0
  Check "the command variable afterwards", command, " tms"
  command = 5
  Check "ProcessCommand(variable holding 5)", extension.ProcessCommand(command, form), 0
  Check "the command variable afterwards", command, 5

  For Each tire In Array("fl", "fr", "rr", "rl", "st")
    name = "tms_pressure_" & tire
    Check "ReturnLabel(variable " & name & ", ""##0"")", extension.ReturnLabel(name, "##0"), "--- KPa"
    Check "the name variable afterwards", name, "tms_pressure_" & tire
    Check "ReturnLabel(""TMS_TEMPERATURE_" & UCase(tire) & """) without the format", _
          extension.ReturnLabel("TMS_TEMPERATURE_" & UCase(tire)), "--" & degrees & "C"
    Check "ReturnIndicatorEx(""tms_alert_" & tire & """)", extension.ReturnIndicatorEx("tms_alert_" & tire), "False"
    name = "Tms_Battery_" & tire
    Check "ReturnSlider(variable " & name & ")", extension.ReturnSlider(name), CLng(0)
  Next
  For Each indicator In Array("tms_silent", "tms_pressure_alert", "tms_temperature_alert", "tms_alert")
    Check "ReturnIndicatorEx(""" & indicator & """)", extension.ReturnIndicatorEx(indicator), "False"
  Next

  ' Names outside the tables.
  Check "ReturnLabel(""tms_pressure_"", """")", extension.ReturnLabel("tms_pressure_", ""), ""
  Check "ReturnLabel(7)", extension.ReturnLabel(7), ""
  Check "ReturnIndicatorEx("" tms_alert"")", extension.ReturnIndicatorEx(" tms_alert"), ""
  Check "ReturnSlider(""tms_battery"")", extension.ReturnSlider("tms_battery"), CLng(-1)
  Check "ReturnSlider(2)", extension.ReturnSlider(2), CLng(-1)

  ' Accepted and ignored.
  extension.IndicatorClick "tms_alert_fl"
  name = "tms_silent"
  extension.IndicatorClick name
  extension.SetSlider "tms_battery_fl", 100, True
  name = "tms_battery_rr" : value = 65536 : direction = False
  extension.SetSlider name, value, direction
  Check "the slider's value variable afterwards", value, CLng(65536)
  Check "the silent indicator after a click", extension.ReturnIndicatorEx("tms_silent"), "False"

  ' The silent command, in any letter case.
  command = "Tms_Silent"
  Check "ProcessCommand(variable ""Tms_Silent"")", extension.ProcessCommand(command, form), 2
  Check "the command variable afterwards", command, "Tms_Silent"
  Check "ReturnIndicatorEx(""TMS_SILENT"") when silent", extension.ReturnIndicatorEx("TMS_SILENT"), "True"
  Check "ProcessCommand(""tms_silent"", Nothing)", extension.ProcessCommand("tms_silent", Nothing), 2
  Check "ReturnIndicatorEx(""tms_silent"") when no longer silent", extension.ReturnIndicatorEx("tms_silent"), "False"

  ' The script host looks every method's name up as written, in any letter case.
  Check "returnlabel(""tms_pressure_fl"", """")", extension.returnlabel("tms_pressure_fl", ""), "--- KPa"
  Check "RETURNINDICATOREX(""tms_alert"")", extension.RETURNINDICATOREX("tms_alert"), "False"
  Check "returnSLIDER(""tms_battery_st"")", extension.returnSLIDER("tms_battery_st"), CLng(0)
  command = "tms"
  Check "processcommand(variable ""tms"")", extension.processcommand(command, form), 3
  Check "the command variable afterwards", command, "LOAD;TMS.skin"
  extension.INDICATORCLICK "tms_alert_fl"
  extension.setslider "tms_battery_fl", 100, True
  ' A name that is no method's is "Object doesn't support this property or method".
  On Error Resume Next
  value = extension.ReturnLabels("tms_pressure_fl")
  Check "the error of ReturnLabels(""tms_pressure_fl"")", Err.Number, CLng(438)
  Err.Clear
  value = extension.Return_Label("tms_pressure_fl")
  Check "the error of Return_Label(""tms_pressure_fl"")", Err.Number, CLng(438)
  Err.Clear
  On Error GoTo 0

  Set extension = Nothing
End Sub

Dim hostDll : hostDll = WindowsPath(WScript.Arguments(0))
Dim builtDll : builtDll = WindowsPath(WScript.Arguments(1))
' A folder of this test's own, made again on every run: a settings file from an
' earlier run would change the answers.
Dim folder : folder = files.BuildPath(files.GetSpecialFolder(2), WScript.Arguments(2))
If files.FolderExists(folder) Then files.DeleteFolder folder, True
files.CreateFolder folder
Dim dll : dll = files.BuildPath(folder, "Ventiq.dll")
files.CopyFile builtDll, dll

If Regsvr32("""" & hostDll & """") <> 0 Then
  WScript.Echo "FAILED: regsvr32 could not register the test host " & hostDll
  failures = failures + 1
ElseIf Regsvr32("""" & dll & """") <> 0 Then
  WScript.Echo "FAILED: regsvr32 could not register the plug-in " & dll
  failures = failures + 1
Else
  CheckEveryMethod
End If
Regsvr32 "/u """ & dll & """"
Regsvr32 "/u """ & hostDll & """"

If failures = 0 Then WScript.Echo "every method answered as expected"
WScript.Quit failures
