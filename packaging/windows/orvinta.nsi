; The Windows installer of Orvinta, built on Linux with Debian's nsis by
; scripts/windows-build.sh:
;   makensis -DVERSION=<x.y.z> -DSTAGE=<folder with orvinta.exe and the texts>
;            -DICON=<orvinta.ico> -DOUTFILE=<setup.exe> orvinta.nsi
; Installs for the current user (no administrator rights needed) or for all users,
; adds a Start menu entry and an uninstaller listed in "Apps and features". The
; program keeps its settings in %APPDATA%\orvinta; the uninstaller leaves them, like
; the passwords in the Credential Manager, to the user.
; A 64-bit installer for a 64-bit program: it installs into "Program Files" (not
; "Program Files (x86)") and writes the 64-bit registry view.
Target amd64-unicode
SetCompressor /SOLID lzma

!define APP_NAME "Orvinta"
!define APP_KEY "Software\Orvinta"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Orvinta"
; orvinta: links open the installed program: under HKCU for the current user, under
; HKLM for all users (SHCTX follows the install mode). The same values as
; "orvinta.exe --register-links" writes.
!define LINK_KEY "Software\Classes\orvinta"

!define MULTIUSER_EXECUTIONLEVEL Highest
!define MULTIUSER_USE_PROGRAMFILES64
!define MULTIUSER_MUI
!define MULTIUSER_INSTALLMODE_COMMANDLINE
!define MULTIUSER_INSTALLMODE_INSTDIR "${APP_NAME}"
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_KEY "${APP_KEY}"
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_VALUENAME "InstallMode"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_KEY "${APP_KEY}"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_VALUENAME "InstallDir"
!include MultiUser.nsh
!include MUI2.nsh

Name "${APP_NAME} ${VERSION}"
OutFile "${OUTFILE}"
BrandingText "${APP_NAME} ${VERSION}"
VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1049 "ProductName" "${APP_NAME}"
VIAddVersionKey /LANG=1049 "FileDescription" "Установка ${APP_NAME}"
VIAddVersionKey /LANG=1049 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1049 "LegalCopyright" "GPL-3.0-or-later"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\orvinta.exe"

!insertmacro MUI_PAGE_LICENSE "${STAGE}/LICENSE.txt"
!insertmacro MULTIUSER_PAGE_INSTALLMODE
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Russian"

Function .onInit
    !insertmacro MULTIUSER_INIT
FunctionEnd

Function un.onInit
    !insertmacro MULTIUSER_UNINIT
FunctionEnd

Section "Orvinta"
    SetOutPath "$INSTDIR"
    File "${STAGE}/orvinta.exe"
    File "${STAGE}/LICENSE.txt"
    File "${STAGE}/THIRD-PARTY-NOTICES.txt"
    File "${STAGE}/README.txt"
    WriteUninstaller "$INSTDIR\uninstall.exe"
    CreateShortcut "$SMPROGRAMS\${APP_NAME}.lnk" "$INSTDIR\orvinta.exe"

    WriteRegStr SHCTX "${APP_KEY}" "InstallDir" "$INSTDIR"
    WriteRegStr SHCTX "${APP_KEY}" "InstallMode" "$MultiUser.InstallMode"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "${APP_NAME}"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\orvinta.exe"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "${APP_NAME}"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" \
        '"$INSTDIR\uninstall.exe" /$MultiUser.InstallMode'
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" \
        '"$INSTDIR\uninstall.exe" /$MultiUser.InstallMode /S'
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1

    DeleteRegKey SHCTX "${LINK_KEY}"
    WriteRegStr SHCTX "${LINK_KEY}" "" "URL:${APP_NAME}"
    WriteRegStr SHCTX "${LINK_KEY}" "URL Protocol" ""
    WriteRegStr SHCTX "${LINK_KEY}\DefaultIcon" "" '"$INSTDIR\orvinta.exe",0'
    WriteRegStr SHCTX "${LINK_KEY}\shell\open\command" "" '"$INSTDIR\orvinta.exe" "%1"'
    System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
SectionEnd

Section "Uninstall"
    Delete "$INSTDIR\orvinta.exe"
    Delete "$INSTDIR\LICENSE.txt"
    Delete "$INSTDIR\THIRD-PARTY-NOTICES.txt"
    Delete "$INSTDIR\README.txt"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    Delete "$SMPROGRAMS\${APP_NAME}.lnk"
    DeleteRegKey SHCTX "${UNINSTALL_KEY}"
    DeleteRegKey SHCTX "${APP_KEY}"
    ; The links' handler goes only while it is still this install's: a copy registered
    ; since (the zip's --register-links) keeps it.
    ReadRegStr $0 SHCTX "${LINK_KEY}\shell\open\command" ""
    StrCmp $0 '"$INSTDIR\orvinta.exe" "%1"' 0 links_kept
        DeleteRegKey SHCTX "${LINK_KEY}"
        System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
    links_kept:
SectionEnd
