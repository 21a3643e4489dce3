; What the setup (Ventiq.nsi), the uninstaller that it writes and the
; uninstaller's first stage (Uninstall.nsi) share.

!define PRODUCT "Ventiq"
!define PUBLISHER "Quillon"

; Uninstall.exe in the install folder is the first stage, the program that
; users and Add/Remove Programs start: it runs the uninstaller that the setup
; wrote beside it from a copy outside the folder, and waits for it.
!define UNINSTALL_STAGE "Uninstall.exe"
!define UNINSTALLER "Uninstall.dat"
; How the uninstaller hands the first stage its exit code before it removes
; the stage's file: the code goes into this file beside the copy it runs from
; (the stage's own temporary folder), then it sets this event, named with the
; stage's process identifier.
!define UNINSTALL_RESULT "exit-code"
!define UNINSTALL_DONE_EVENT "Ventiq.UninstallDone."

; Held by the setup and by the uninstaller for as long as either runs, so that
; neither works on the folder while the other does: a setup started as soon as
; Uninstall.exe has returned waits for the uninstaller's last step.
!define SETUP_LOCK "Global\Ventiq.Setup"

; Exit codes beside NSIS's own (1: the user cancelled; 2: stopped otherwise).
!define EXIT_CANCELLED 1
!define EXIT_NOT_STARTED 2
!define EXIT_FILE_IN_USE 3
!define EXIT_REGISTRATION 4
!define EXIT_RIGHTS 5
!define EXIT_FOLDER 6

!define SYNCHRONIZE 0x00100000
!define EVENT_MODIFY_STATE 0x0002
!define WAIT_TIMEOUT 258

!macro VersionInfo DESCRIPTION
  VIProductVersion "${VERSION}.0"
  VIFileVersion "${VERSION}.0"
  VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
  VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
  VIAddVersionKey /LANG=1033 "FileDescription" "${DESCRIPTION}"
  VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}.0"
  VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}.0"
  VIAddVersionKey /LANG=1033 "LegalCopyright" "${PUBLISHER}"
!macroend
