' The installed plug-in in the hands of a late-binding client, created by its
' programmatic identifier as a front end creates it.
' Usage: cscript //nologo installed_plugin.vbs label EXPECTED-PRESSURE-LABEL
'        cscript //nologo installed_plugin.vbs hold READY-FILE STOP-FILE
' "label" checks the front-left pressure label, whose unit comes from the
' settings file beside the plug-in; "hold" keeps the plug-in loaded, as a
' running front end does, from writing READY-FILE until STOP-FILE appears.
' The script host stops at a script error with exit code 0, so the last line
' is the one to look for.
Option Explicit

Dim files : Set files = CreateObject("Scripting.FileSystemObject")
Dim extension
On Error Resume Next
Set extension = CreateObject("Ventiq.DWExtension")
If Err.Number <> 0 Then
  WScript.Echo "FAILED: Ventiq.DWExtension cannot be created: " & Hex(Err.Number) & " " & Err.Description
  WScript.Quit 1
End If
On Error GoTo 0

Select Case WScript.Arguments(0)
  Case "label"
    Dim label : label = extension.ReturnLabel("tms_pressure_fl", "##0")
    If label <> WScript.Arguments(1) Then
      WScript.Echo "FAILED: tms_pressure_fl reads [" & label & "], expected [" & WScript.Arguments(1) & "]"
      WScript.Quit 1
    End If
    WScript.Echo "the installed plug-in answered [" & label & "]"
  Case "hold"
    files.CreateTextFile(WScript.Arguments(1), True).Close
    Do Until files.FileExists(WScript.Arguments(2))
      WScript.Sleep 100
    Loop
    WScript.Echo "the installed plug-in was held"
End Select
Set extension = Nothing
WScript.Quit 0
