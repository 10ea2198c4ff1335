; The Windows installer: puts keymill.exe and keymill-cli.exe beside Tessarin's
; vel.exe (Keymill starts only there), adds a Start-menu entry, and registers an
; uninstaller that removes exactly those files again. The user's key material
; (PAD, vel.phr, the archive) is Tessarin's and is never touched.
;   makensis -DVERSION=x.y.z -DSOURCE=<source> -DFILES=<folder with the two programs> -DOUTFILE=<setup.exe> keymill.nsi

; A 64-bit setup for the 64-bit programs (and Wine here runs 64-bit programs only).
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "x64.nsh"
!include "FileFunc.nsh"

!ifndef VERSION
  !error "VERSION is not defined"
!endif
!ifndef FILES
  !error "FILES (the folder with keymill.exe and keymill-cli.exe) is not defined"
!endif
!ifndef SOURCE
  !error "SOURCE (the source folder) is not defined"
!endif
!ifndef OUTFILE
  !define OUTFILE "keymill-setup.exe"
!endif

!define MUTEX "mtxTessarin-Keymill_F6E48D7E-B60A-497D-AF7A-8316FDAED6C0"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Keymill"
!define UNINSTALLER "keymill-uninstall.exe"

Name "Keymill ${VERSION}"
OutFile "${OUTFILE}"
; Found in .onInit, given with /D=, or chosen on the folder page.
InstallDir ""
BrandingText "Keymill ${VERSION}"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "Keymill"
VIAddVersionKey /LANG=1033 "FileDescription" "Keymill setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Keymill authors"

!define MUI_ICON "${SOURCE}/app/resources/windows/keymill.ico"
!define MUI_UNICON "${SOURCE}/app/resources/windows/keymill.ico"
!define MUI_ABORTWARNING

!define MUI_DIRECTORYPAGE_TEXT_TOP "$(FolderHint)"
!define MUI_DIRECTORYPAGE_TEXT_DESTINATION "$(FolderCaption)"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "German"

LangString FolderHint ${LANG_ENGLISH} "Keymill works for one Tessarin installation and is installed beside it. Choose the folder that holds Tessarin's vel.exe."
LangString FolderHint ${LANG_GERMAN} "Keymill arbeitet für eine Tessarin-Installation und wird neben ihr installiert. Wählen Sie den Ordner, in dem Tessarins vel.exe liegt."
LangString FolderCaption ${LANG_ENGLISH} "Tessarin folder"
LangString FolderCaption ${LANG_GERMAN} "Tessarin-Ordner"
LangString NoTessarin ${LANG_ENGLISH} "Tessarin (vel.exe) was not found in $INSTDIR.$\r$\nPlease install Tessarin first, or choose its folder."
LangString NoTessarin ${LANG_GERMAN} "Tessarin (vel.exe) wurde in $INSTDIR nicht gefunden.$\r$\nBitte installieren Sie zuerst Tessarin oder wählen Sie seinen Ordner."
LangString Needs64 ${LANG_ENGLISH} "This Keymill is made for 64-bit Windows."
LangString Needs64 ${LANG_GERMAN} "Dieses Keymill ist für 64-Bit-Windows gemacht."
LangString Running ${LANG_ENGLISH} "Keymill is running. Please finish it, then try again."
LangString Running ${LANG_GERMAN} "Keymill läuft. Bitte beenden Sie es und versuchen Sie es dann erneut."

; Aborts while Keymill runs: its files cannot be replaced or removed then.
!macro WaitUntilKeymillEnds
  ${Do}
    System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "${MUTEX}") p .r0'
    ${If} $0 == 0
      ${Break}
    ${EndIf}
    System::Call 'kernel32::CloseHandle(p r0)'
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(Running)" /SD IDCANCEL IDRETRY +2
    Quit
  ${Loop}
!macroend

Function .onInit
  ${IfNot} ${RunningX64}
    MessageBox MB_OK|MB_ICONSTOP "$(Needs64)" /SD IDOK
    Abort
  ${EndIf}
  SetRegView 64
  ; /D= has set the folder already; otherwise Tessarin is looked for where
  ; its installer puts it. It is a 32-bit program: Program Files (x86) first.
  ; The system names the 32-bit folder in the environment; NSIS's own
  ; $PROGRAMFILES32 is the fallback.
  ${If} $INSTDIR == ""
    ReadEnvStr $0 "ProgramFiles(x86)"
    ${If} $0 == ""
      StrCpy $0 $PROGRAMFILES32
    ${EndIf}
    ${If} ${FileExists} "$0\Tessarin\vel.exe"
      StrCpy $INSTDIR "$0\Tessarin"
    ${ElseIf} ${FileExists} "$PROGRAMFILES64\Tessarin\vel.exe"
      StrCpy $INSTDIR "$PROGRAMFILES64\Tessarin"
    ${EndIf}
  ${EndIf}
FunctionEnd

; The folder page's Next works only on a folder that holds vel.exe.
Function .onVerifyInstDir
  ${IfNot} ${FileExists} "$INSTDIR\vel.exe"
    Abort
  ${EndIf}
FunctionEnd

Section "Keymill" SecKeymill
  SectionIn RO
  ${IfNot} ${FileExists} "$INSTDIR\vel.exe"
    MessageBox MB_OK|MB_ICONSTOP "$(NoTessarin)" /SD IDOK
    SetErrorLevel 2
    Quit
  ${EndIf}
  !insertmacro WaitUntilKeymillEnds
  SetShellVarContext all
  SetOutPath "$INSTDIR"
  File "${FILES}/keymill.exe"
  File "${FILES}/keymill-cli.exe"
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"
  CreateShortCut "$SMPROGRAMS\Keymill.lnk" "$INSTDIR\keymill.exe" "" "$INSTDIR\keymill.exe" 0

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Keymill"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Keymill"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\keymill.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/M=keymill*.exe /S=0K /G=0" $0 $1 $2
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Function un.onInit
  SetRegView 64
FunctionEnd

; Only what the installer put there: the folder is Tessarin's, and the PAD,
; vel.phr and the archive next to it are the user's.
Section "Uninstall"
  !insertmacro WaitUntilKeymillEnds
  SetShellVarContext all
  Delete "$SMPROGRAMS\Keymill.lnk"
  Delete "$INSTDIR\keymill.exe"
  Delete "$INSTDIR\keymill-cli.exe"
  Delete "$INSTDIR\${UNINSTALLER}"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
