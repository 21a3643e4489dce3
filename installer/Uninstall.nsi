; Uninstall.exe in the install folder: the uninstaller as users, Add/Remove
; Programs and deployment tools start it. NSIS's uninstaller cannot empty the
; folder that it runs from, so when it is started from there it copies itself
; elsewhere, starts the copy and ends at once, with 0: whoever started it
; would neither learn how the uninstall went nor when it was over. This first
; stage starts the uninstaller (Uninstall.dat, written by the setup) from a
; copy of its own, stays until it has done its work and ends with its exit
; code. The uninstaller removes this file once this process has ended.
; tools/make-dist.sh builds it before the setup, which carries it:
;   makensis -DVERSION=1.2.3 -DOUTFILE=<file> [-DAMD64_TEST_BUILD] Uninstall.nsi

!ifndef VERSION | OUTFILE
  !error "VERSION and OUTFILE must be defined"
!endif

Unicode true
!ifdef AMD64_TEST_BUILD
  Target amd64-unicode
!else
  Target x86-unicode
!endif
SetCompressor /SOLID lzma
; The uninstaller asks for an administrator too; asked here, it is asked once.
RequestExecutionLevel admin

!include LogicLib.nsh
!include FileFunc.nsh
!include "${__FILEDIR__}\Ventiq.nsh"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
!insertmacro VersionInfo "${PRODUCT} uninstaller"

!macro NotStarted why
  MessageBox MB_OK|MB_ICONSTOP "The uninstaller of ${PRODUCT} could not be started: ${why}" /SD IDOK
  SetErrorLevel ${EXIT_NOT_STARTED}
  Quit
!macroend

; Everything happens before any window would show: this stage has none.
Function .onInit
  ; /S and /RemoveSettings are the uninstaller's.
  ${GetParameters} $0
  System::Call 'kernel32::GetCurrentProcessId() i .r1'
  InitPluginsDir
  ; This process's temporary folder goes when it ends, the running
  ; uninstaller's file there on the next start of Windows.
  StrCpy $2 "$PLUGINSDIR\Uninstaller.exe"
  ClearErrors
  CopyFiles /SILENT "$EXEDIR\${UNINSTALLER}" "$2"
  ${If} ${Errors}
    !insertmacro NotStarted "$EXEDIR\${UNINSTALLER} could not be copied."
  ${EndIf}
  System::Call 'kernel32::CreateEventW(p 0, i 1, i 0, w "${UNINSTALL_DONE_EVENT}$1") p .r3'
  ${If} $3 = 0
    !insertmacro NotStarted "no event."
  ${EndIf}

  ; /Stage names this process, whose file the uninstaller removes once it has
  ; ended. _?= keeps the uninstaller from copying itself once more and names
  ; the install folder; it comes last and unquoted.
  StrCpy $4 '"$2" $0 /Stage=$1 _?=$EXEDIR'
  System::Call '*(&l4, p 0, p 0, p 0, i 0, i 0, i 0, i 0, i 0, i 0, i 0, i 0, &i2 0, &i2 0, p 0, p 0, p 0, p 0) p .r5'
  System::Call '*(p 0, p 0, i 0, i 0) p .r6'
  System::Call 'kernel32::CreateProcessW(p 0, w r4, p 0, p 0, i 0, i 0, p 0, p 0, p r5, p r6) i .r7 ?e'
  Pop $8
  System::Free $5
  ${If} $7 = 0
    System::Free $6
    System::Call 'kernel32::CloseHandle(p r3)'
    !insertmacro NotStarted "error $8."
  ${EndIf}
  System::Call '*$6(p .r8, p .r9)'
  System::Free $6
  System::Call 'kernel32::CloseHandle(p r9)'

  ; Either the uninstaller hands over its exit code and waits for this process
  ; to end, or it ends without doing so (cancelled, or refused with nothing
  ; changed) and its own exit code is the one.
  System::Call '*(p r3, p r8) p .r5'
  System::Call 'kernel32::WaitForMultipleObjects(i 2, p r5, i 0, i -1) i .r7'
  System::Free $5
  ${If} $7 = 0
    ClearErrors
    FileOpen $6 "$PLUGINSDIR\${UNINSTALL_RESULT}" r
    FileRead $6 $7
    FileClose $6
    ${If} ${Errors}
      StrCpy $7 ${EXIT_NOT_STARTED}
    ${EndIf}
  ${Else}
    System::Call 'kernel32::GetExitCodeProcess(p r8, *i .r7)'
  ${EndIf}
  System::Call 'kernel32::CloseHandle(p r8)'
  System::Call 'kernel32::CloseHandle(p r3)'
  IntOp $7 $7 + 0
  SetErrorLevel $7
  Quit
FunctionEnd

Section
SectionEnd
