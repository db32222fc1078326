; The Windows installer: a per-user install of the three programs and their resource folder, with
; an uninstall entry. Built by makensis with
;   -DVERSION=2.5.5 -DBIN_DIR=<folder of the programs> -DOUT_FILE=<installer to write>
; Command line: /S installs silently, /P shows the progress only and asks nothing (what the
; program's updater passes); /D=<folder> picks the folder as usual.
; Before files are replaced it waits up to 30 s for a running tamberlo-desktop to exit; when the
; program is still running then, it replaces nothing and ends with exit code 2 and a message in its
; window (no question: /P asks nothing, /S shows nothing). When it is done it starts the new program.
; The uninstaller waits the same way and, when the program is still running then, removes nothing
; and ends with exit code 2 (with a message box unless /S). It also takes away the start-up entry that points at the program (the Run value the
; settings write) and the downloaded updates; the user's settings stay.

; The programs are x64: so is the installer (and Windows without 32-bit support runs it too).
Target amd64-unicode
; -DCOMPRESSOR=zlib packs faster (the update tests' installer); releases take lzma.
!ifndef COMPRESSOR
  !define COMPRESSOR "/SOLID lzma"
!endif
SetCompressor ${COMPRESSOR}
RequestExecutionLevel user
ManifestDPIAware true

!include "LogicLib.nsh"
!include "FileFunc.nsh"

!ifndef VERSION
  !error "VERSION is not defined"
!endif
!ifndef BIN_DIR
  !error "BIN_DIR is not defined"
!endif
!ifndef OUT_FILE
  !error "OUT_FILE is not defined"
!endif

!define PRODUCT "Tamberlo"
!define IDENTIFIER "com.dervaniapp.desktop"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${IDENTIFIER}"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
; Where the program keeps the installers it downloaded (below the local application data).
!define UPDATES_DIR "$LOCALAPPDATA\${IDENTIFIER}\updates"
; The single-instance object of a running tamberlo-desktop.
!define INSTANCE_MUTEX "Local\${IDENTIFIER}-single-instance"
; 120 checks, 250 ms apart; the update tests' installer is packed with fewer (-DWAIT_STEPS=N),
; so that a case that keeps the program running waits seconds, not half a minute.
!ifndef WAIT_STEPS
  !define WAIT_STEPS 120
!endif
!define WAIT_STEP_MS 250

Name "${PRODUCT}"
OutFile "${OUT_FILE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "${PRODUCT} installer"
VIAddVersionKey "LegalCopyright" ""

Var Passive

Page directory SkipWhenPassive
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Function .onInit
  StrCpy $Passive 0
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/P" $R1
  ${IfNot} ${Errors}
    StrCpy $Passive 1
  ${EndIf}
FunctionEnd

Function SkipWhenPassive
  ${If} $Passive == 1
    Abort
  ${EndIf}
FunctionEnd

; Waits while the single-instance object exists; $0 is 1 when it is still there at the end.
!macro WaitForProgramExit
  StrCpy $1 0
  ${Do}
    System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "${INSTANCE_MUTEX}") p .r0'
    ${If} $0 == 0
      ${Break}
    ${EndIf}
    System::Call 'kernel32::CloseHandle(p r0)'
    IntOp $1 $1 + 1
    ${If} $1 >= ${WAIT_STEPS}
      ${Break}
    ${EndIf}
    Sleep ${WAIT_STEP_MS}
  ${Loop}
  ${If} $0 != 0
    StrCpy $0 1
  ${EndIf}
!macroend

Section "Install"
  DetailPrint "Waiting for ${PRODUCT} to close..."
  !insertmacro WaitForProgramExit
  ${If} $0 == 1
    ; Replacing files in use would ask Abort/Retry/Ignore, which /P and /S must never do.
    SetDetailsView show
    DetailPrint "${PRODUCT} is still running. Close it and run the installer again; nothing was changed."
    SetErrorLevel 2
    Abort "${PRODUCT} is still running; nothing was changed."
  ${EndIf}

  SetOutPath "$INSTDIR"
  SetOverwrite on
  File "${BIN_DIR}/tamberlo-desktop.exe"
  File "${BIN_DIR}/tamberlo-cursor.exe"
  File "${BIN_DIR}/tamberlo-topcursor.exe"
  ; The previous version's resources are replaced whole.
  RMDir /r "$INSTDIR\resources"
  File /r "${BIN_DIR}/resources"

  WriteUninstaller "$INSTDIR\uninstall.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\tamberlo-desktop.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $2 $3 $4
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $2

  ; The new program, in the user's own session.
  Exec '"$INSTDIR\tamberlo-desktop.exe"'
  ; Progress only: the window closes by itself when it is done.
  ${If} $Passive == 1
    SetAutoClose true
  ${EndIf}
SectionEnd

Section "Uninstall"
  DetailPrint "Waiting for ${PRODUCT} to close..."
  !insertmacro WaitForProgramExit
  ${If} $0 == 1
    ; Removing part of it would leave a program that runs but has no uninstall entry.
    SetDetailsView show
    DetailPrint "${PRODUCT} is still running. Close it and run the uninstaller again; nothing was removed."
    MessageBox MB_OK|MB_ICONEXCLAMATION "${PRODUCT} is still running. Close it and run the uninstaller again; nothing was removed." /SD IDOK
    SetErrorLevel 2
    Abort "${PRODUCT} is still running; nothing was removed."
  ${EndIf}
  Delete "$INSTDIR\tamberlo-desktop.exe"
  Delete "$INSTDIR\tamberlo-cursor.exe"
  Delete "$INSTDIR\tamberlo-topcursor.exe"
  RMDir /r "$INSTDIR\resources"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  Call un.RemoveStartupEntries
  RMDir /r "${UPDATES_DIR}"
SectionEnd

; Every value of the user's Run key that starts this installation's program, with or without
; quotes; values of other programs stay. A removed value moves the next one to its index.
Function un.RemoveStartupEntries
  StrCpy $R0 0
  ${Do}
    ClearErrors
    EnumRegValue $R1 HKCU "${RUN_KEY}" $R0
    ${If} ${Errors}
    ${OrIf} $R1 == ""
      ${Break}
    ${EndIf}
    ReadRegStr $R2 HKCU "${RUN_KEY}" $R1
    ${If} $R2 == '"$INSTDIR\tamberlo-desktop.exe"'
    ${OrIf} $R2 == "$INSTDIR\tamberlo-desktop.exe"
      DeleteRegValue HKCU "${RUN_KEY}" $R1
    ${Else}
      IntOp $R0 $R0 + 1
    ${EndIf}
  ${Loop}
FunctionEnd
