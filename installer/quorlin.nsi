; Quorlin's Windows installer: installs Quorlin.exe to Program Files, adds a
; Start-menu entry, optionally starts Quorlin with Windows (the per-user Run
; key), and registers an uninstaller. Built by scripts/installer.
; A 64-bit installer for a 64-bit program; it also runs where no 32-bit
; subsystem is installed.
Target amd64-unicode
!include "MUI2.nsh"

!ifndef QUORLIN_EXE
  !error "define QUORLIN_EXE, the path of the Quorlin.exe to package"
!endif
!ifndef OUTFILE
  !define OUTFILE "QuorlinSetup.exe"
!endif
!define VERSION "0.1.0"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Quorlin"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"

Name "Quorlin"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Quorlin"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
RequestExecutionLevel admin
SetCompressor /SOLID lzma

!define MUI_FINISHPAGE_RUN "$INSTDIR\Quorlin.exe"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Section "Quorlin" SecMain
  SectionIn RO
  SetRegView 64
  SetOutPath "$INSTDIR"
  File "/oname=Quorlin.exe" "${QUORLIN_EXE}"
  WriteUninstaller "$INSTDIR\Uninstall.exe"
  SetShellVarContext all
  CreateDirectory "$SMPROGRAMS\Quorlin"
  CreateShortcut "$SMPROGRAMS\Quorlin\Quorlin.lnk" "$INSTDIR\Quorlin.exe"
  CreateShortcut "$SMPROGRAMS\Quorlin\Uninstall Quorlin.lnk" "$INSTDIR\Uninstall.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Quorlin"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Quorlin"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Quorlin.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section /o "Start Quorlin with Windows" SecAutostart
  WriteRegStr HKCU "${RUN_KEY}" "Quorlin" '"$INSTDIR\Quorlin.exe"'
SectionEnd

LangString DESC_SecMain ${LANG_ENGLISH} "The program, a Start-menu entry and the uninstaller."
LangString DESC_SecAutostart ${LANG_ENGLISH} "Start Quorlin when you sign in to Windows."
!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SecMain} $(DESC_SecMain)
  !insertmacro MUI_DESCRIPTION_TEXT ${SecAutostart} $(DESC_SecAutostart)
!insertmacro MUI_FUNCTION_DESCRIPTION_END

Section "Uninstall"
  SetRegView 64
  ; A running Quorlin would keep its file; ask it to end first.
  nsExec::Exec 'taskkill /IM Quorlin.exe'
  Delete "$INSTDIR\Quorlin.exe"
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"
  SetShellVarContext all
  Delete "$SMPROGRAMS\Quorlin\Quorlin.lnk"
  Delete "$SMPROGRAMS\Quorlin\Uninstall Quorlin.lnk"
  RMDir "$SMPROGRAMS\Quorlin"
  DeleteRegValue HKCU "${RUN_KEY}" "Quorlin"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
