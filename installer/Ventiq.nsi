; The setup program: Ventiq Config, both builds of the plug-in and the
; settings file that they share, in one folder. tools/make-dist.sh builds it:
;   makensis -DVERSION=1.2.3 -DPAYLOAD=<folder> -DOUTFILE=<file> [-DAMD64_TEST_BUILD] Ventiq.nsi
; PAYLOAD holds VentiqConfig.exe and Ventiq.dll (32-bit), Ventiq64.dll,
; README.txt, LICENSE.txt, the default Ventiq.ini and Uninstall.exe (the
; uninstaller's first stage, Uninstall.nsi), their times already set.
;
; AMD64_TEST_BUILD: the same script on NSIS's 64-bit stub, for the tests on
; machines that run 64-bit programs only. It is never shipped. Such a machine
; cannot start the 32-bit regsvr32 either, so this build leaves the 32-bit
; registry view alone; everything else is the release setup's.

!ifndef VERSION | PAYLOAD | OUTFILE
  !error "VERSION, PAYLOAD and OUTFILE must be defined"
!endif

Unicode true
!ifdef AMD64_TEST_BUILD
  Target amd64-unicode
  ; x64.nsh's checks are constant there, which leaves labels unused.
  !pragma warning disable 6012
!else
  Target x86-unicode
!endif
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestDPIAware true

!include MUI2.nsh
!include LogicLib.nsh
!include x64.nsh
!include FileFunc.nsh
!include Sections.nsh
!include "${__FILEDIR__}\Ventiq.nsh"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Ventiq"
; The setup's own key: the folder of the last install, which an uninstall that
; keeps the settings keeps too, so that the next install finds them.
!define SETUP_KEY "Software\Ventiq"
!define SHORTCUT "$SMPROGRAMS\Ventiq Config.lnk"
; Groups by their well-known identifiers: their names differ with the
; system's language.
!define ADMINISTRATORS_SID "*S-1-5-32-544"
!define SYSTEM_SID "*S-1-5-18"
!define USERS_SID "*S-1-5-32-545"

; Each bitness' own regsvr32 writes into its own registry view. From a 32-bit
; installer the 64-bit system folder is reached through Sysnative.
!ifdef AMD64_TEST_BUILD
  !define REGSVR32_64 "$SYSDIR\regsvr32.exe"
!else
  !define REGSVR32_64 "$WINDIR\Sysnative\regsvr32.exe"
  !define REGSVR32_32 "$SYSDIR\regsvr32.exe"
!endif

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES32\${PRODUCT}"
ShowInstDetails show
ShowUninstDetails show
BrandingText "${PRODUCT} ${VERSION}"

Var PreviousFolder  ; the folder of the install that this one replaces
Var KeptFolder      ; the folder of the last install, where its settings may be kept
Var FolderProblem   ; why $INSTDIR cannot take the program files, or nothing
Var FolderIsSetups  ; 1 when $INSTDIR is PreviousFolder or KeptFolder and exists
Var SetupLock       ; held, never closed: the process's end lets it go
Var UninstallStage  ; the first stage's process, which holds its own file
Var StageId         ; its process ID, which names the event it waits for

!define MUI_ABORTWARNING
!insertmacro MUI_PAGE_LICENSE "${PAYLOAD}\LICENSE.txt"
; An upgrade goes into the folder of the install it replaces.
!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipFolderOnUpgrade
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE RefuseFolderWithFiles
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES

!insertmacro MUI_UNPAGE_CONFIRM
!define MUI_COMPONENTSPAGE_NODESC
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

!insertmacro VersionInfo "${PRODUCT} setup"

; Takes SETUP_LOCK for the rest of this process's life; the process's end lets
; it go. Another setup or uninstaller that holds it is waited for: without a
; limit when silent, else for as long as the user chooses Retry. A lock that
; cannot be had at all (another account's object of that name) stops nothing.
!macro TakeSetupLock
  System::Call 'kernel32::CreateMutexW(p 0, i 0, w "${SETUP_LOCK}") p .r0'
  StrCpy $SetupLock $0
  ${Do}
    ; Taken (0), or left by a process that ended holding it (0x80), or none to take.
    System::Call 'kernel32::WaitForSingleObject(p $SetupLock, i 1000) i .r0'
    ${If} $0 <> ${WAIT_TIMEOUT}
      ${Break}
    ${EndIf}
    ${IfNot} ${Silent}
      ${IfNot} ${Cmd} `MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "Another setup or uninstaller of ${PRODUCT} is running.$\r$\n$\r$\nChoose Retry once it has finished." IDRETRY`
        SetErrorLevel ${EXIT_CANCELLED}
        Quit
      ${EndIf}
    ${EndIf}
  ${Loop}
!macroend

; A program file that a running front end or Ventiq Config holds cannot be
; replaced or removed. Checked for every file before the first one changes, so
; that a refusal leaves the folder as it was.
!macro RefuseFileInUse name
  ${If} ${FileExists} "$INSTDIR\${name}"
    ClearErrors
    FileOpen $0 "$INSTDIR\${name}" a
    ${If} ${Errors}
      DetailPrint "${name} is in use; nothing was changed."
      MessageBox MB_OK|MB_ICONSTOP "$INSTDIR\${name} is in use by a running program (the front end or Ventiq Config).$\r$\n$\r$\nClose it and run this again. Nothing was changed." /SD IDOK
      SetErrorLevel ${EXIT_FILE_IN_USE}
      Abort
    ${EndIf}
    FileClose $0
  ${EndIf}
!macroend

!macro RefuseProgramFilesInUse
  !insertmacro RefuseFileInUse "Ventiq.dll"
  !insertmacro RefuseFileInUse "Ventiq64.dll"
  !insertmacro RefuseFileInUse "VentiqConfig.exe"
!macroend

; Runs regsvr32 silently and stops the setup unless it succeeded.
!macro Register regsvr32 dll
  ClearErrors
  ExecWait '"${regsvr32}" /s "$INSTDIR\${dll}"' $0
  ${If} ${Errors}
  ${OrIf} $0 != 0
    DetailPrint "regsvr32 could not register ${dll} (exit code $0)."
    MessageBox MB_OK|MB_ICONSTOP "${dll} could not be registered (regsvr32 exit code $0)." /SD IDOK
    SetErrorLevel ${EXIT_REGISTRATION}
    Abort
  ${EndIf}
!macroend

; Unregistering goes on after a failure, so that a damaged file can still be
; removed; the failure is reported in the details and the exit code.
!macro Unregister regsvr32 dll
  ${If} ${FileExists} "$INSTDIR\${dll}"
    ClearErrors
    ExecWait '"${regsvr32}" /u /s "$INSTDIR\${dll}"' $0
    ${If} ${Errors}
    ${OrIf} $0 != 0
      DetailPrint "regsvr32 could not unregister ${dll} (exit code $0)."
      SetErrorLevel ${EXIT_REGISTRATION}
    ${EndIf}
  ${EndIf}
!macroend

Function .onInit
  SetShellVarContext all
  ; Before anything is read: an uninstaller may still be at its last step.
  !insertmacro TakeSetupLock
  ; The uninstall entry and the setup's key live in the 32-bit view, the
  ; release setup's own, in both builds.
  SetRegView 32
  ReadRegStr $PreviousFolder HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ReadRegStr $KeptFolder HKLM "${SETUP_KEY}" "InstallLocation"
  ${If} $PreviousFolder != ""
    StrCpy $INSTDIR $PreviousFolder
  ; Without /D= the settings that an uninstall kept are found where they are.
  ${ElseIf} $KeptFolder != ""
  ${AndIf} $INSTDIR == "$PROGRAMFILES32\${PRODUCT}"
  ${AndIf} ${FileExists} "$KeptFolder\Ventiq.ini"
    StrCpy $INSTDIR $KeptFolder
  ${EndIf}
FunctionEnd

Function SkipFolderOnUpgrade
  ${If} $PreviousFolder != ""
    Abort
  ${EndIf}
FunctionEnd

; The program files go only into a folder that a setup made: the folder of the
; install being replaced or of the kept settings, or a new one. A folder that
; holds anything else is refused: rights of its own would take the users'
; rights on what is there away, and whoever put it there would keep theirs.
Function CheckFolder
  StrCpy $FolderProblem ""
  StrCpy $FolderIsSetups 0
  ${IfNot} ${FileExists} "$INSTDIR\*.*"
    Return
  ${EndIf}
  ${If} $INSTDIR == $PreviousFolder
  ${OrIf} $INSTDIR == $KeptFolder
    StrCpy $FolderIsSetups 1
    Return
  ${EndIf}
  ${DirState} "$INSTDIR" $0
  ${If} $0 = 1
    StrCpy $FolderProblem "$INSTDIR is not empty.$\r$\n$\r$\nChoose a new or empty folder: only administrators may change the folder that ${PRODUCT} is installed in."
  ${EndIf}
FunctionEnd

Function RefuseFolderWithFiles
  Call CheckFolder
  ${If} $FolderProblem != ""
    MessageBox MB_OK|MB_ICONEXCLAMATION "$FolderProblem"
    Abort
  ${EndIf}
FunctionEnd

; An empty folder that someone else made is made again, by the setup, so that
; its owner is the administrators and it carries no one else's rights.
Function MakeFolder
  Call CheckFolder
  ${If} $FolderProblem != ""
    DetailPrint "$INSTDIR is not empty; nothing was installed."
    MessageBox MB_OK|MB_ICONSTOP "$FolderProblem" /SD IDOK
    SetErrorLevel ${EXIT_FOLDER}
    Abort
  ${EndIf}
  ${If} $FolderIsSetups = 1
    Return
  ${EndIf}
  RMDir "$INSTDIR"
  ${GetParent} "$INSTDIR" $0
  CreateDirectory "$0"
  ; Not one that appeared meanwhile.
  System::Call 'kernel32::CreateDirectoryW(w "$INSTDIR", p 0) i .r1'
  ${If} $1 = 0
    DetailPrint "$INSTDIR could not be made."
    MessageBox MB_OK|MB_ICONSTOP "The folder $INSTDIR could not be made anew by the setup. Choose a new folder. Nothing was installed." /SD IDOK
    SetErrorLevel ${EXIT_FOLDER}
    Abort
  ${EndIf}
FunctionEnd

; Before any program file goes in, the folder gets rights of its own instead
; of what it would inherit (outside the program files folders any user may
; change what lies there, and a hid.dll or a Ventiq.dll put there would run in
; the front end, in Ventiq Config and in the next upgrade's regsvr32):
; administrators and the system change it, the users read and run what is in
; it. Files made in it take the same.
Function SetFolderRights
  ClearErrors
  ExecWait '"$SYSDIR\icacls.exe" "$INSTDIR" /inheritance:r /grant:r ${ADMINISTRATORS_SID}:(OI)(CI)F ${SYSTEM_SID}:(OI)(CI)F ${USERS_SID}:(OI)(CI)RX' $0
  ${If} ${Errors}
  ${OrIf} $0 <> 0
    DetailPrint "icacls could not set the rights on $INSTDIR (exit code $0)."
    MessageBox MB_OK|MB_ICONSTOP "The rights on $INSTDIR could not be set (icacls exit code $0). Nothing was installed." /SD IDOK
    ; The folder made above goes again; one with files in it stays.
    RMDir "$INSTDIR"
    SetErrorLevel ${EXIT_RIGHTS}
    Abort
  ${EndIf}
FunctionEnd

Section "Ventiq" SecVentiq
  SectionIn RO
  !insertmacro RefuseProgramFilesInUse
  Call MakeFolder
  Call SetFolderRights

  SetOutPath "$INSTDIR"
  ; "try" skips a file it cannot write and sets the error flag instead of
  ; asking; only a program started since the check above gets here.
  SetOverwrite try
  ClearErrors
  File "${PAYLOAD}\VentiqConfig.exe"
  File "${PAYLOAD}\Ventiq.dll"
  ${If} ${RunningX64}
    File "${PAYLOAD}\Ventiq64.dll"
  ${EndIf}
  File "${PAYLOAD}\README.txt"
  File "${PAYLOAD}\LICENSE.txt"
  File "${PAYLOAD}\${UNINSTALL_STAGE}"
  ${If} ${Errors}
    MessageBox MB_OK|MB_ICONSTOP "A file in $INSTDIR could not be replaced: a program holds it. Close the front end and Ventiq Config and run this again." /SD IDOK
    SetErrorLevel ${EXIT_FILE_IN_USE}
    Abort
  ${EndIf}

  ; From here on a failure leaves an install that the uninstaller removes.
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"
  CreateShortCut "${SHORTCUT}" "$INSTDIR\VentiqConfig.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\VentiqConfig.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALL_STAGE}"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALL_STAGE}" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
  WriteRegStr HKLM "${SETUP_KEY}" "InstallLocation" "$INSTDIR"

  ; The user's settings survive upgrades and reinstalls byte for byte.
  SetOverwrite off
  File "${PAYLOAD}\Ventiq.ini"
  SetOverwrite on
  ; Ventiq Config runs as its invoker: a standard user saves into this one
  ; file. The folder keeps its administrators-only rights (SetFolderRights).
  ClearErrors
  ExecWait '"$SYSDIR\icacls.exe" "$INSTDIR\Ventiq.ini" /grant ${USERS_SID}:(M)' $0
  ${If} ${Errors}
  ${OrIf} $0 != 0
    DetailPrint "icacls could not give the users modify rights on Ventiq.ini (exit code $0)."
    MessageBox MB_OK|MB_ICONSTOP "The users could not be given the right to save Ventiq.ini (icacls exit code $0)." /SD IDOK
    SetErrorLevel ${EXIT_RIGHTS}
    Abort
  ${EndIf}

  !ifndef AMD64_TEST_BUILD
    !insertmacro Register "${REGSVR32_32}" "Ventiq.dll"
  !endif
  ${If} ${RunningX64}
    !insertmacro Register "${REGSVR32_64}" "Ventiq64.dll"
  ${EndIf}
SectionEnd

Section "un.Ventiq (programs, registration, Start-menu entry)" SecUnVentiq
  SectionIn RO
  !insertmacro RefuseProgramFilesInUse
  ${If} ${RunningX64}
    !insertmacro Unregister "${REGSVR32_64}" "Ventiq64.dll"
  ${EndIf}
  !ifndef AMD64_TEST_BUILD
    !insertmacro Unregister "${REGSVR32_32}" "Ventiq.dll"
  !endif
  Delete "$INSTDIR\VentiqConfig.exe"
  Delete "$INSTDIR\Ventiq.dll"
  Delete "$INSTDIR\Ventiq64.dll"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\${UNINSTALLER}"
  Delete "${SHORTCUT}"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd

Section /o "un.Settings (Ventiq.ini)" SecUnSettings
  Delete "$INSTDIR\Ventiq.ini"
  ; Nothing is left for the next install to find.
  DeleteRegKey HKLM "${SETUP_KEY}"
SectionEnd

; Last: the first stage's file, which Windows keeps while the stage runs, and
; the folder. Only an empty folder goes: whatever else the user keeps there stays.
Section "-un.Folder"
  ${If} $UninstallStage <> 0
    Call un.HandOverResult
  ${EndIf}
  Delete "$INSTDIR\${UNINSTALL_STAGE}"
  RMDir "$INSTDIR"
SectionEnd

; Started by the first stage (Uninstall.exe): it learns the exit code here and
; ends with it, and this process removes its file once it has ended.
Function un.HandOverResult
  GetErrorLevel $0
  ${If} $0 < 0
    StrCpy $0 0
  ${EndIf}
  ClearErrors
  FileOpen $1 "$EXEDIR\${UNINSTALL_RESULT}" w
  FileWrite $1 $0
  FileClose $1
  ${If} ${Errors}
    ; The stage then takes this process's own exit code, at its end.
    Return
  ${EndIf}
  System::Call 'kernel32::OpenEventW(i ${EVENT_MODIFY_STATE}, i 0, w "${UNINSTALL_DONE_EVENT}$StageId") p .r2'
  System::Call 'kernel32::SetEvent(p r2) i .r3'
  System::Call 'kernel32::CloseHandle(p r2)'
  ${If} $3 <> 0
    System::Call 'kernel32::WaitForSingleObject(p $UninstallStage, i 30000)'
  ${EndIf}
  System::Call 'kernel32::CloseHandle(p $UninstallStage)'
FunctionEnd

; After the sections, whose numbers it uses.
Function un.onInit
  SetShellVarContext all
  !insertmacro TakeSetupLock
  SetRegView 32
  ; /RemoveSettings ticks the settings box, for silent runs.
  ${un.GetParameters} $0
  ClearErrors
  ${un.GetOptions} $0 "/RemoveSettings" $1
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${SecUnSettings}
  ${EndIf}
  ; /Stage=ID: started by the first stage, the process ID, which holds its own file.
  ClearErrors
  ${un.GetOptions} $0 "/Stage=" $StageId
  ${IfNot} ${Errors}
    System::Call 'kernel32::OpenProcess(i ${SYNCHRONIZE}, i 0, i $StageId) p .r1'
    StrCpy $UninstallStage $1
  ${EndIf}
FunctionEnd
