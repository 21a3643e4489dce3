; The setup program: Ventiq Config, both builds of the plug-in and the
; settings file that they share, in one folder. tools/make-dist.sh builds it:
;   makensis -DVERSION=1.2.3 -DPAYLOAD=<folder> -DOUTFILE=<file> [-DAMD64_TEST_BUILD] Ventiq.nsi
; PAYLOAD holds VentiqConfig.exe and Ventiq.dll (32-bit), Ventiq64.dll,
; README.txt, LICENSE.txt and the default Ventiq.ini, their times already set.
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

!define PRODUCT "Ventiq"
!define PUBLISHER "Quillon"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Ventiq"
!define SHORTCUT "$SMPROGRAMS\Ventiq Config.lnk"
; The machine's users by their well-known identifier: a group's name differs
; with the system's language.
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

Var PreviousFolder

!define MUI_ABORTWARNING
!insertmacro MUI_PAGE_LICENSE "${PAYLOAD}\LICENSE.txt"
; An upgrade goes into the folder of the install it replaces.
!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipFolderOnUpgrade
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES

!insertmacro MUI_UNPAGE_CONFIRM
!define MUI_COMPONENTSPAGE_NODESC
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileDescription" "${PRODUCT} setup"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileVersion" "${VERSION}.0"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductVersion" "${VERSION}.0"
VIAddVersionKey /LANG=${LANG_ENGLISH} "LegalCopyright" "${PUBLISHER}"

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
      SetErrorLevel 3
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
    SetErrorLevel 4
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
      SetErrorLevel 4
    ${EndIf}
  ${EndIf}
!macroend

Function .onInit
  SetShellVarContext all
  ; The uninstall entry lives in the 32-bit view, the release setup's own, in
  ; both builds.
  SetRegView 32
  ReadRegStr $PreviousFolder HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $PreviousFolder != ""
    StrCpy $INSTDIR $PreviousFolder
  ${EndIf}
FunctionEnd

Function SkipFolderOnUpgrade
  ${If} $PreviousFolder != ""
    Abort
  ${EndIf}
FunctionEnd

Section "Ventiq" SecVentiq
  SectionIn RO
  !insertmacro RefuseProgramFilesInUse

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
  ${If} ${Errors}
    MessageBox MB_OK|MB_ICONSTOP "A file in $INSTDIR could not be replaced: a program holds it. Close the front end and Ventiq Config and run this again." /SD IDOK
    SetErrorLevel 3
    Abort
  ${EndIf}

  ; From here on a failure leaves an install that the uninstaller removes.
  WriteUninstaller "$INSTDIR\Uninstall.exe"
  CreateShortCut "${SHORTCUT}" "$INSTDIR\VentiqConfig.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\VentiqConfig.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0

  ; The user's settings survive upgrades and reinstalls byte for byte.
  SetOverwrite off
  File "${PAYLOAD}\Ventiq.ini"
  SetOverwrite on
  ; Ventiq Config runs as its invoker: a standard user saves into this one
  ; file. The folder keeps its administrators-only rights, since a DLL that a
  ; user could drop beside the plug-in would be loaded into the front end.
  ClearErrors
  ExecWait '"$SYSDIR\icacls.exe" "$INSTDIR\Ventiq.ini" /grant ${USERS_SID}:(M)' $0
  ${If} ${Errors}
  ${OrIf} $0 != 0
    DetailPrint "icacls could not give the users modify rights on Ventiq.ini (exit code $0)."
    MessageBox MB_OK|MB_ICONSTOP "The users could not be given the right to save Ventiq.ini (icacls exit code $0)." /SD IDOK
    SetErrorLevel 5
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
  Delete "${SHORTCUT}"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  Delete "$INSTDIR\Uninstall.exe"
SectionEnd

Section /o "un.Settings (Ventiq.ini)" SecUnSettings
  Delete "$INSTDIR\Ventiq.ini"
SectionEnd

; Only an empty folder goes: whatever else the user keeps there stays.
Section "-un.Folder"
  RMDir "$INSTDIR"
SectionEnd

; After the sections, whose numbers it uses.
Function un.onInit
  SetShellVarContext all
  SetRegView 32
  ; /RemoveSettings ticks the settings box, for silent runs.
  ${un.GetParameters} $0
  ClearErrors
  ${un.GetOptions} $0 "/RemoveSettings" $1
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${SecUnSettings}
  ${EndIf}
FunctionEnd
