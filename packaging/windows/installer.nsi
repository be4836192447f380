; The per-user NSIS installer of the Windows program (makensis -INPUTCHARSET UTF8, built by
; cmake/windows/Installers.cmake). The build's values come from the file named by QV_DEFINES:
; QV_PRODUCT_NAME, QV_PUBLISHER, QV_IDENTIFIER, QV_VERSION, QV_EXE_NAME, QV_FOLDER, QV_PROGRAM,
; QV_ICON, QV_ICONS_DIR, QV_ICON_FILES (a !insertmacro-able list), QV_LIBRARY_FILES (the DLLs
; installed beside the program) and QV_OUTFILE.
;
; Command line, besides NSIS's own /S (silent) and /D=<folder> (last):
;   /P       passive: no questions, the progress page only, closes itself when done
;   /UPDATE  an update over an installed copy: into the installed folder, waiting until the old
;            program has ended so that its files can be replaced
;   /R       starts the installed program when done
;   /ARGS    ends the installer's switches; the rest of the command line, exactly as given, is
;            the relaunched program's command line after its own path
; The user's data (%APPDATA%\<identifier>) is neither written nor removed here.
Unicode true
Target amd64-unicode
RequestExecutionLevel user
SetCompressor /SOLID lzma
ManifestDPIAware true

!include "${QV_DEFINES}"
!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "LogicLib.nsh"
!include "x64.nsh"
!include "Win\COM.nsh"
!include "Win\Propkey.nsh"

!define QV_UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${QV_IDENTIFIER}"
!define QV_UNINSTALLER "uninstall.exe"

; Authenticode (QV_SIGN, the build's signing command): the uninstaller as it is written into the
; installer, which then carries it signed, and the installer itself once written.
!ifdef QV_SIGN
  !uninstfinalize '${QV_SIGN} "%1"' = 0
  !finalize '${QV_SIGN} "%1"' = 0
!endif

Name "${QV_PRODUCT_NAME}"
OutFile "${QV_OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${QV_FOLDER}"
InstallDirRegKey HKCU "${QV_UNINSTALL_KEY}" "InstallLocation"
BrandingText "${QV_PRODUCT_NAME} ${QV_VERSION}"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${QV_VERSION}.0"
VIFileVersion "${QV_VERSION}.0"
VIAddVersionKey /LANG=0 "ProductName" "${QV_PRODUCT_NAME}"
VIAddVersionKey /LANG=0 "ProductVersion" "${QV_VERSION}"
VIAddVersionKey /LANG=0 "FileVersion" "${QV_VERSION}"
VIAddVersionKey /LANG=0 "CompanyName" "${QV_PUBLISHER}"
VIAddVersionKey /LANG=0 "FileDescription" "${QV_PRODUCT_NAME} ${QV_VERSION}"
VIAddVersionKey /LANG=0 "LegalCopyright" "${QV_PUBLISHER}"

!define MUI_ICON "${QV_ICON}"
!define MUI_UNICON "${QV_ICON}"
!define MUI_ABORTWARNING

Var Passive
Var Update
Var Relaunch
Var ProgramArgs

!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipWhenPassive
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipWhenPassive
!define MUI_FINISHPAGE_RUN "$INSTDIR\${QV_EXE_NAME}"
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "Russian"

Function SkipWhenPassive
  ${If} $Passive == 1
    Abort
  ${EndIf}
FunctionEnd

; The switches before /ARGS, one blank-separated word at a time; everything after "/ARGS " is
; kept as it is, so the program gets its arguments back byte for byte (splitting and joining
; them again would change their quoting).
Function ParseCommandLine
  Push $0
  Push $1
  Push $2
  ${GetParameters} $0
  ${Do}
    ; Skip blanks.
    ${Do}
      StrCpy $1 $0 1
      ${If} $1 != " "
        ${ExitDo}
      ${EndIf}
      StrCpy $0 $0 "" 1
    ${Loop}
    ${If} $0 == ""
      ${ExitDo}
    ${EndIf}
    ; $1: the word, up to the next blank.
    StrCpy $2 0
    ${Do}
      StrCpy $1 $0 1 $2
      ${If} $1 == " "
      ${OrIf} $1 == ""
        ${ExitDo}
      ${EndIf}
      IntOp $2 $2 + 1
    ${Loop}
    StrCpy $1 $0 $2
    StrCpy $0 $0 "" $2
    ${If} $1 == "/P"
      StrCpy $Passive 1
    ${ElseIf} $1 == "/UPDATE"
      StrCpy $Update 1
    ${ElseIf} $1 == "/R"
      StrCpy $Relaunch 1
    ${ElseIf} $1 == "/ARGS"
      ; One blank separates the switch from the program's arguments.
      StrCpy $ProgramArgs $0 "" 1
      ${ExitDo}
    ${EndIf}
  ${Loop}
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

Function .onInit
  SetShellVarContext current
  SetRegView 64
  StrCpy $Passive 0
  StrCpy $Update 0
  StrCpy $Relaunch 0
  StrCpy $ProgramArgs ""
  Call ParseCommandLine
FunctionEnd

; The old program ends on its own once it has started the update; until then its file cannot be
; replaced. Wait for that, for up to half a minute.
Function WaitForOldProgram
  Push $0
  StrCpy $0 0
  ${Do}
    ClearErrors
    Delete "$INSTDIR\${QV_EXE_NAME}"
    ${IfNot} ${Errors}
      ${ExitDo}
    ${EndIf}
    IntOp $0 $0 + 1
    ${If} $0 >= 120
      MessageBox MB_OK|MB_ICONSTOP "Не удалось заменить $INSTDIR\${QV_EXE_NAME}: программа всё ещё работает." /SD IDOK
      SetErrorLevel 2
      Quit
    ${EndIf}
    Sleep 250
  ${Loop}
  Pop $0
FunctionEnd

; The taskbar groups the running program's windows with this shortcut by the application user
; model ID the program sets for its process (the identifier). CreateShortCut cannot write it; the
; shell link's property store can: the saved shortcut is loaded, given System.AppUserModel.ID and
; saved again. The shortcut works without it, so a failure is reported and the install goes on.
; $R0: the shortcut's path.
Function SetShortcutAppUserModelId
  Push $0
  Push $1
  Push $2
  Push $3
  Push $4
  Push $5
  StrCpy $5 ""
  !insertmacro ComHlpr_CreateInProcInstance ${CLSID_ShellLink} ${IID_IShellLink} r0 ".r4"
  ${If} $0 P= 0
    StrCpy $5 "CoCreateInstance $4"
  ${Else}
    ${IUnknown::QueryInterface} $0 '("${IID_IPersistFile}",.r1).r4'
    ${If} $1 P= 0
      StrCpy $5 "IPersistFile $4"
    ${Else}
      ${IPersistFile::Load} $1 '("$R0",${STGM_READWRITE}).r4'
      ${If} $4 <> 0
        StrCpy $5 "IPersistFile::Load $4"
      ${Else}
        ${IUnknown::QueryInterface} $0 '("${IID_IPropertyStore}",.r2).r4'
        ${If} $2 P= 0
          StrCpy $5 "IPropertyStore $4"
        ${Else}
          ; The value's text is the system's copy (CoTaskMemAlloc), which PropVariantClear frees.
          System::Call 'SHLWAPI::SHStrDupW(w "${QV_IDENTIFIER}",*p.r3)i.r4'
          ${If} $4 <> 0
            StrCpy $5 "SHStrDupW $4"
          ${Else}
            System::Call '*(&i2 ${VT_LPWSTR},&i6 0,p r3,&i8 0)p.r3'
            System::Call '*${SYSSTRUCT_PROPERTYKEY}(${PKEY_AppUserModel_ID})p.r4'
            ${IPropertyStore::SetValue} $2 '(r4,r3).r1'
            System::Free $4
            System::Call 'OLE32::PropVariantClear(p r3)'
            System::Free $3
            ${If} $1 <> 0
              StrCpy $5 "IPropertyStore::SetValue $1"
            ${Else}
              ${IPropertyStore::Commit} $2 '().r4'
              ${If} $4 <> 0
                StrCpy $5 "IPropertyStore::Commit $4"
              ${EndIf}
            ${EndIf}
          ${EndIf}
          ${IUnknown::Release} $2 ""
        ${EndIf}
        ${If} $5 == ""
          ${IPersistFile::Save} $1 '("$R0",1).r4'
          ${If} $4 <> 0
            StrCpy $5 "IPersistFile::Save $4"
          ${EndIf}
        ${EndIf}
      ${EndIf}
      ${IUnknown::Release} $1 ""
    ${EndIf}
    ${IUnknown::Release} $0 ""
  ${EndIf}
  ${If} $5 != ""
    DetailPrint "Ярлык $R0 без идентификатора приложения ${QV_IDENTIFIER}: $5"
  ${EndIf}
  Pop $5
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

Section "Install"
  SetOutPath "$INSTDIR"
  ${If} $Update == 1
    Call WaitForOldProgram
  ${EndIf}
  File "/oname=${QV_EXE_NAME}" "${QV_PROGRAM}"
  !insertmacro QV_LIBRARY_FILES
  SetOutPath "$INSTDIR\icons"
  !insertmacro QV_ICON_FILES
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\${QV_UNINSTALLER}"

  CreateShortCut "$SMPROGRAMS\${QV_PRODUCT_NAME}.lnk" "$INSTDIR\${QV_EXE_NAME}" "" \
      "$INSTDIR\${QV_EXE_NAME}" 0
  Push $R0
  StrCpy $R0 "$SMPROGRAMS\${QV_PRODUCT_NAME}.lnk"
  Call SetShortcutAppUserModelId
  Pop $R0

  WriteRegStr HKCU "${QV_UNINSTALL_KEY}" "DisplayName" "${QV_PRODUCT_NAME}"
  WriteRegStr HKCU "${QV_UNINSTALL_KEY}" "DisplayVersion" "${QV_VERSION}"
  WriteRegStr HKCU "${QV_UNINSTALL_KEY}" "Publisher" "${QV_PUBLISHER}"
  WriteRegStr HKCU "${QV_UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\icons\icon.ico"
  WriteRegStr HKCU "${QV_UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${QV_UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${QV_UNINSTALLER}"'
  WriteRegStr HKCU "${QV_UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${QV_UNINSTALLER}" /S'
  WriteRegDWORD HKCU "${QV_UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${QV_UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD HKCU "${QV_UNINSTALL_KEY}" "EstimatedSize" $0

  ${If} $Relaunch == 1
    Exec '"$INSTDIR\${QV_EXE_NAME}" $ProgramArgs'
  ${EndIf}
  ${If} $Passive == 1
    SetAutoClose true
  ${EndIf}
SectionEnd

Function un.onInit
  SetShellVarContext current
  SetRegView 64
FunctionEnd

Section "Uninstall"
  Delete "$INSTDIR\${QV_EXE_NAME}"
  !insertmacro QV_UNINSTALL_LIBRARY_FILES
  !insertmacro QV_UNINSTALL_ICON_FILES
  RMDir "$INSTDIR\icons"
  Delete "$INSTDIR\${QV_UNINSTALLER}"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\${QV_PRODUCT_NAME}.lnk"
  DeleteRegKey HKCU "${QV_UNINSTALL_KEY}"
SectionEnd
