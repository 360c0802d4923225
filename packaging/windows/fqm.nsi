; SPDX-License-Identifier: GPL-2.0-or-later
; The Windows installer, made by makensis (tools/build-windows.sh): installs fqm for the
; current user without administrator rights into %LOCALAPPDATA%\Programs\fqm, with a Start
; menu entry (and one that asks for the tester's port first) and an uninstaller listed among the user's installed apps. The uninstaller
; removes the program and its entry, never the user's settings and traces. /S installs and
; uninstalls silently. Both find a running fqm first: interactively they ask for it to be closed
; and try again, silently they end with exit code 2 and change nothing. The new files are
; written beside the old ones first and then put in their place, so that an install is all new
; files or the old one whole (exit code 4 when the new files cannot be written). A newer version
; installed is replaced only when the user says so (silently never: exit code 3). English or
; German, by the user's language.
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
!include "LogicLib.nsh"
!include "WordFunc.nsh"
!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_FINISHPAGE_RUN "$INSTDIR\fqm.exe"
!define MUI_FINISHPAGE_RUN_PARAMETERS "--data-folder"
!define MUI_FINISHPAGE_SHOWREADME "$INSTDIR\$(README_FILE)"
; The GPL asks for no acceptance to use the program: shown as a notice, passed with Next.
!define MUI_PAGE_HEADER_TEXT "$(LICENCE_HEADER)"
!define MUI_PAGE_HEADER_SUBTEXT "$(LICENCE_SUBTEXT)"
!define MUI_LICENSEPAGE_TEXT_TOP "$(LICENCE_TOP)"
!define MUI_LICENSEPAGE_TEXT_BOTTOM "$(LICENCE_BOTTOM)"
!define MUI_LICENSEPAGE_BUTTON "$(^NextBtn)"
!insertmacro MUI_PAGE_LICENSE "${STAGE}\LICENSE.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "German"

LangString LICENCE_HEADER ${LANG_ENGLISH} "Licence"
LangString LICENCE_HEADER ${LANG_GERMAN} "Lizenz"
LangString LICENCE_SUBTEXT ${LANG_ENGLISH} "The terms under which fqm is free software."
LangString LICENCE_SUBTEXT ${LANG_GERMAN} "Die Bedingungen, unter denen fqm freie Software ist."
LangString LICENCE_TOP ${LANG_ENGLISH} "fqm is free software under this licence:"
LangString LICENCE_TOP ${LANG_GERMAN} "fqm ist freie Software unter dieser Lizenz:"
LangString LICENCE_BOTTOM ${LANG_ENGLISH} "You need not accept it to use fqm. It gives you the right to copy, change and pass fqm on, on its terms."
LangString LICENCE_BOTTOM ${LANG_GERMAN} "Sie müssen sie nicht annehmen, um fqm zu benutzen. Sie gibt Ihnen das Recht, fqm nach ihren Bedingungen zu kopieren, zu ändern und weiterzugeben."
LangString README_FILE ${LANG_ENGLISH} "README.txt"
LangString README_FILE ${LANG_GERMAN} "LIESMICH.txt"
LangString CHOOSER_LINK ${LANG_ENGLISH} "fqm – choose the tester's port"
LangString CHOOSER_LINK ${LANG_GERMAN} "fqm – Port des Testers wählen"
LangString CHOOSER_COMMENT ${LANG_ENGLISH} "fqm, asking for the serial port of the tester"
LangString CHOOSER_COMMENT ${LANG_GERMAN} "fqm, fragt nach dem seriellen Port des Testers"
LangString PROGRAM_COMMENT ${LANG_ENGLISH} "fqm, the scalar network tester's program"
LangString PROGRAM_COMMENT ${LANG_GERMAN} "fqm, das Programm des skalaren Netzwerktesters"
LangString RUNNING ${LANG_ENGLISH} "fqm is running from $INSTDIR.$\r$\n$\r$\nEnd it (Q in its window, or close the window), then choose Retry. Cancel changes nothing."
LangString RUNNING ${LANG_GERMAN} "fqm läuft noch aus $INSTDIR.$\r$\n$\r$\nBitte beenden (Q im Fenster, oder das Fenster schließen), dann Wiederholen wählen. Abbrechen ändert nichts."
LangString NEWER ${LANG_ENGLISH} "fqm $R1 is installed, newer than this fqm ${VERSION}.$\r$\n$\r$\nReplace it with the older version?"
LangString NEWER ${LANG_GERMAN} "fqm $R1 ist installiert, neuer als dieses fqm ${VERSION}.$\r$\n$\r$\nDurch die ältere Version ersetzen?"
LangString NOT_WRITTEN ${LANG_ENGLISH} "The new files could not be written to $INSTDIR (is the disk full?). The installed fqm is as it was."
LangString NOT_WRITTEN ${LANG_GERMAN} "Die neuen Dateien konnten nicht nach $INSTDIR geschrieben werden (ist der Datenträger voll?). Das installierte fqm ist, wie es war."
LangString NOT_REMOVED ${LANG_ENGLISH} "fqm.exe in $INSTDIR cannot be removed. Nothing was uninstalled."
LangString NOT_REMOVED ${LANG_GERMAN} "fqm.exe in $INSTDIR kann nicht entfernt werden. Nichts wurde deinstalliert."

; The files of an install, each handed to macro `_WHAT` (uninstall.exe is written apart).
!macro FQM_EACH_FILE _WHAT
  !insertmacro ${_WHAT} "fqm.exe"
  !insertmacro ${_WHAT} "fqm.com"
  !insertmacro ${_WHAT} "README.txt"
  !insertmacro ${_WHAT} "LIESMICH.txt"
  !insertmacro ${_WHAT} "LICENSE.txt"
  !insertmacro ${_WHAT} "fonts-notice.txt"
  !insertmacro ${_WHAT} "uninstall.exe"
!macroend

; Whether fqm.exe or fqm.com in $INSTDIR is running: a running program cannot be deleted (it
; can be opened, even renamed). Each is copied, deleted, and its copy put back where the delete
; went through. Sets $R0 to 1 when one runs.
!macro FQM_PROBE_ONE _NAME
  ${If} ${FileExists} "$INSTDIR\${_NAME}"
    Delete "$INSTDIR\${_NAME}.probe"
    CopyFiles /SILENT "$INSTDIR\${_NAME}" "$INSTDIR\${_NAME}.probe"
    ClearErrors
    Delete "$INSTDIR\${_NAME}"
    ${If} ${Errors}
    ${OrIf} ${FileExists} "$INSTDIR\${_NAME}"
      StrCpy $R0 1
      Delete "$INSTDIR\${_NAME}.probe"
    ${Else}
      Rename "$INSTDIR\${_NAME}.probe" "$INSTDIR\${_NAME}"
    ${EndIf}
  ${EndIf}
!macroend
!macro FQM_PROBE_RUNNING _PREFIX
  Function ${_PREFIX}ProbeRunning
    StrCpy $R0 ""
    !insertmacro FQM_PROBE_ONE "fqm.exe"
    !insertmacro FQM_PROBE_ONE "fqm.com"
  FunctionEnd

  ; Returns once no fqm of $INSTDIR runs; quits with exit code 2 when one does and the user
  ; cancels, or at once when silent.
  Function ${_PREFIX}AwaitNotRunning
    retry:
    Call ${_PREFIX}ProbeRunning
    ${If} $R0 == 1
      ${If} ${Silent}
        SetErrorLevel 2
        Quit
      ${EndIf}
      MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(RUNNING)" /SD IDCANCEL IDRETRY retry
      SetErrorLevel 2
      Quit
    ${EndIf}
  FunctionEnd
!macroend
!insertmacro FQM_PROBE_RUNNING ""
!insertmacro FQM_PROBE_RUNNING "un."

Function .onInit
  ; A newer version installed is said, and replaced only when the user says so.
  ReadRegStr $R1 HKCU "${UNINSTALL_KEY}" "DisplayVersion"
  ${If} $R1 != ""
    ${VersionCompare} "$R1" "${VERSION}" $R2
    ${If} $R2 == 1
      ${If} ${Silent}
        SetErrorLevel 3
        Quit
      ${EndIf}
      MessageBox MB_YESNO|MB_ICONEXCLAMATION|MB_DEFBUTTON2 "$(NEWER)" /SD IDNO IDYES older
      SetErrorLevel 3
      Quit
      older:
    ${EndIf}
  ${EndIf}
FunctionEnd

; Set when writing the new files (2) or putting them in place (1) failed; then the file that
; failed, whether its old one had been moved aside already, and whether undoing has reached it.
Var Failed
Var FailedAt
Var OldMoved
Var Undone

; Each new file from the staging folder into its place, the old one kept as NAME.old; at the
; first that fails, $Failed is set and the rest stay as they are.
!macro FQM_PUT_IN_PLACE _NAME
  ${If} $Failed == ""
    ClearErrors
    StrCpy $OldMoved ""
    ${If} ${FileExists} "$INSTDIR\${_NAME}"
      Rename "$INSTDIR\${_NAME}" "$INSTDIR\${_NAME}.old"
      StrCpy $OldMoved 1
    ${EndIf}
    ${IfNot} ${Errors}
      Rename "$INSTDIR\.new\${_NAME}" "$INSTDIR\${_NAME}"
    ${Else}
      StrCpy $OldMoved ""
      SetErrors
    ${EndIf}
    ${If} ${Errors}
      StrCpy $Failed 1
      StrCpy $FailedAt "${_NAME}"
    ${EndIf}
  ${EndIf}
!macroend
; Undoes FQM_PUT_IN_PLACE, in the same order, up to the file that failed: a file put in place
; goes, the old one comes back.
!macro FQM_PUT_BACK _NAME
  ${If} $Undone == ""
    ${If} $FailedAt == "${_NAME}"
      StrCpy $Undone 1
      ${If} $OldMoved == 1
        Rename "$INSTDIR\${_NAME}.old" "$INSTDIR\${_NAME}"
      ${EndIf}
    ${Else}
      Delete "$INSTDIR\${_NAME}"
      ${If} ${FileExists} "$INSTDIR\${_NAME}.old"
        Rename "$INSTDIR\${_NAME}.old" "$INSTDIR\${_NAME}"
      ${EndIf}
    ${EndIf}
  ${EndIf}
!macroend
!macro FQM_DROP_OLD _NAME
  Delete "$INSTDIR\${_NAME}.old"
!macroend

Section "fqm"
  SetShellVarContext current
  Call AwaitNotRunning
  ; The new files beside the old ones first: a failure there leaves the install as it was.
  !insertmacro FQM_EACH_FILE FQM_DROP_OLD
  RMDir /r "$INSTDIR\.new"
  SetOutPath "$INSTDIR\.new"
  SetOverwrite try
  ClearErrors
  File "${STAGE}\fqm.exe"
  File "${STAGE}\fqm.com"
  File "${STAGE}\README.txt"
  File "${STAGE}\LIESMICH.txt"
  File "${STAGE}\LICENSE.txt"
  File "${STAGE}\fonts-notice.txt"
  WriteUninstaller "$INSTDIR\.new\uninstall.exe"
  ${If} ${Errors}
  ${OrIfNot} ${FileExists} "$INSTDIR\.new\uninstall.exe"
    StrCpy $Failed 2
  ${Else}
    ; Then each into its place; where one cannot be, every one goes back.
    !insertmacro FQM_EACH_FILE FQM_PUT_IN_PLACE
    ${If} $Failed != ""
      !insertmacro FQM_EACH_FILE FQM_PUT_BACK
    ${EndIf}
  ${EndIf}
  SetOutPath "$INSTDIR"
  RMDir /r "$INSTDIR\.new"
  ${If} $Failed != ""
    RMDir "$INSTDIR"
    MessageBox MB_OK|MB_ICONSTOP "$(NOT_WRITTEN)" /SD IDOK
    SetErrorLevel 4
    Quit
  ${EndIf}
  !insertmacro FQM_EACH_FILE FQM_DROP_OLD
  ; The working folder is the program's; --data-folder takes it to the user's data folder.
  CreateShortcut "$SMPROGRAMS\fqm.lnk" "$INSTDIR\fqm.exe" "--data-folder" "$INSTDIR\fqm.exe" 0 \
    SW_SHOWNORMAL "" "$(PROGRAM_COMMENT)"
  ; The same, asking first which serial port the tester is on (the choice is saved), named in
  ; the user's language (an earlier install's entry in the other goes).
  Delete "$SMPROGRAMS\fqm – choose the tester's port.lnk"
  Delete "$SMPROGRAMS\fqm – Port des Testers wählen.lnk"
  CreateShortcut "$SMPROGRAMS\$(CHOOSER_LINK).lnk" "$INSTDIR\fqm.exe" \
    "--data-folder --choose-port" "$INSTDIR\fqm.exe" 0 SW_SHOWNORMAL "" "$(CHOOSER_COMMENT)"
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
  Call un.AwaitNotRunning
  ; The program first: while it cannot go, nothing else does.
  ClearErrors
  Delete "$INSTDIR\fqm.exe"
  ${If} ${Errors}
    MessageBox MB_OK|MB_ICONSTOP "$(NOT_REMOVED)" /SD IDOK
    SetErrorLevel 2
    Quit
  ${EndIf}
  Delete "$SMPROGRAMS\fqm.lnk"
  Delete "$SMPROGRAMS\fqm – choose the tester's port.lnk"
  Delete "$SMPROGRAMS\fqm – Port des Testers wählen.lnk"
  Delete "$INSTDIR\fqm.com"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\LIESMICH.txt"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\fonts-notice.txt"
  Delete "$INSTDIR\uninstall.exe"
  ; Only when empty: files the user put there stay.
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
