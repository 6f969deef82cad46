; Quorlin's Windows installer: installs Quorlin.exe to Program Files, adds a
; Start-menu entry, optionally starts Quorlin with Windows (the per-user Run
; key), and registers an uninstaller. Built by scripts/installer.
; A 64-bit installer for a 64-bit program; it also runs where no 32-bit
; subsystem is installed.
Target amd64-unicode
!include "MUI2.nsh"
!include "WinMessages.nsh"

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

; A running Quorlin keeps its file open, so it is asked to end as its own
; "Chiudi" would (WM_CLOSE to its hidden window, which every copy has), and
; given up to 5 seconds to remove its icon and tell the network it leaves.
!macro StopRunningQuorlin
  StrCpy $1 0  ; tenths of a second waited
  StrCpy $2 0  ; the window last asked
  stop_next:
    FindWindow $0 "QuorlinMainForm"
    IntCmp $0 0 stopped
    IntOp $1 $1 + 1
    IntCmp $1 50 0 0 stopped
    ; Each copy is asked once; while it closes down it serves no messages.
    StrCmp $0 $2 stop_wait
    StrCpy $2 $0
    SendMessage $0 ${WM_CLOSE} 0 0 /TIMEOUT=1000
  stop_wait:
    Sleep 100
    Goto stop_next
  stopped:
!macroend

Section "Quorlin" SecMain
  SectionIn RO
  SetRegView 64
  !insertmacro StopRunningQuorlin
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
  !insertmacro StopRunningQuorlin
  ; Should a copy still hold its file, it goes at the next restart.
  Delete /REBOOTOK "$INSTDIR\Quorlin.exe"
  Delete "$INSTDIR\Uninstall.exe"
  RMDir /REBOOTOK "$INSTDIR"
  SetShellVarContext all
  Delete "$SMPROGRAMS\Quorlin\Quorlin.lnk"
  Delete "$SMPROGRAMS\Quorlin\Uninstall Quorlin.lnk"
  RMDir "$SMPROGRAMS\Quorlin"
  DeleteRegValue HKCU "${RUN_KEY}" "Quorlin"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
