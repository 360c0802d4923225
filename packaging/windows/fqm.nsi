; SPDX-License-Identifier: GPL-2.0-or-later
; The Windows installer, made by makensis (tools/build-windows.sh): installs fqm for the
; current user without administrator rights into %LOCALAPPDATA%\Programs\fqm, with a Start
; menu entry (and one that asks for the tester's port first) and an uninstaller listed among the user's installed apps. The uninstaller
; removes the program and its entry, never the user's settings and traces. /S installs and
; uninstalls silently.
; Defined on makensis' command line: VERSION (1.0.0), STAGE (the folder of the files to
; install), ICON (fqm.ico), OUTFILE.
Unicode true
; A 64-bit installer for the 64-bit program (and no 32-bit layer needed to run it).
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true
ManifestSupportedOS Win10

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\fqm"

Name "fqm ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\fqm"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "fqm ${VERSION}"

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "fqm"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileDescription" "fqm ${VERSION} setup"
VIAddVersionKey /LANG=1033 "CompanyName" "fqm developers"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Copyright 2026 fqm developers. GNU General Public License, version 2 or later."

!include "MUI2.nsh"
!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_FINISHPAGE_RUN "$INSTDIR\fqm.exe"
!define MUI_FINISHPAGE_RUN_PARAMETERS "--data-folder"
!define MUI_FINISHPAGE_SHOWREADME "$INSTDIR\README.txt"
; The GPL asks for no acceptance to use the program: shown as a notice, passed with Next.
!define MUI_PAGE_HEADER_TEXT "Licence"
!define MUI_PAGE_HEADER_SUBTEXT "The terms under which fqm is free software."
!define MUI_LICENSEPAGE_TEXT_TOP "fqm is free software under this licence:"
!define MUI_LICENSEPAGE_TEXT_BOTTOM "You need not accept it to use fqm. It gives you the right to copy, change and pass fqm on, on its terms."
!define MUI_LICENSEPAGE_BUTTON "$(^NextBtn)"
!insertmacro MUI_PAGE_LICENSE "${STAGE}\LICENSE.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Section "fqm"
  SetShellVarContext current
  SetOutPath "$INSTDIR"
  File "${STAGE}\fqm.exe"
  File "${STAGE}\fqm.com"
  File "${STAGE}\README.txt"
  File "${STAGE}\LICENSE.txt"
  File "${STAGE}\fonts-notice.txt"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  ; The working folder is the program's; --data-folder takes it to the user's data folder.
  CreateShortcut "$SMPROGRAMS\fqm.lnk" "$INSTDIR\fqm.exe" "--data-folder" "$INSTDIR\fqm.exe" 0 \
    SW_SHOWNORMAL "" "fqm, the scalar network tester's program"
  ; The same, asking first which serial port the tester is on (the choice is saved).
  CreateShortcut "$SMPROGRAMS\fqm – choose the tester's port.lnk" "$INSTDIR\fqm.exe" \
    "--data-folder --choose-port" "$INSTDIR\fqm.exe" 0 SW_SHOWNORMAL "" \
    "fqm, asking for the serial port of the tester"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "fqm"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "fqm developers"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\fqm.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KB}
SectionEnd

Section "Uninstall"
  SetShellVarContext current
  Delete "$SMPROGRAMS\fqm.lnk"
  Delete "$SMPROGRAMS\fqm – choose the tester's port.lnk"
  Delete "$INSTDIR\fqm.exe"
  Delete "$INSTDIR\fqm.com"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\fonts-notice.txt"
  Delete "$INSTDIR\uninstall.exe"
  ; Only when empty: files the user put there stay.
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
