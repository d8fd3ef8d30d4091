/* A DLL with a load configuration and Control Flow Guard for clang and lld-link with the
   MSVC targets, without a C runtime: the load configuration, the security cookie and the
   guard's check and dispatch pointers that the runtime would give are written here, and
   lld fills in the function table, its count and the guard flags. */
typedef unsigned short u16;
typedef unsigned int u32;
typedef void (*Function)(void);
#if defined(_WIN64)
typedef unsigned long long uptr;
#else
typedef unsigned int uptr;
#endif

/* Symbols that lld defines: their addresses are the values. */
extern char __guard_fids_table[];
extern char __guard_fids_count[];
#if !defined(_WIN64)
extern char __guard_flags[];
#endif
extern char __guard_iat_table[];
extern char __guard_iat_count[];
extern char __guard_longjmp_table[];
extern char __guard_longjmp_count[];
#if !defined(_WIN64)
extern char __safe_se_handler_table[];
extern char __safe_se_handler_count[];
#endif

uptr __security_cookie = (uptr)0x2B992DDFA232ULL;

static void GuardCheck(void) {}
static void GuardDispatch(void) {}
Function __guard_check_icall_fptr = GuardCheck;
Function __guard_dispatch_icall_fptr = GuardDispatch;

struct LoadConfig {
  u32 Size, TimeDateStamp;
  u16 MajorVersion, MinorVersion;
  u32 GlobalFlagsClear, GlobalFlagsSet, CriticalSectionDefaultTimeout;
  uptr DeCommitFreeBlockThreshold, DeCommitTotalFreeThreshold, LockPrefixTable,
      MaximumAllocationSize, VirtualMemoryThreshold;
#if defined(_WIN64)
  uptr ProcessAffinityMask;
  u32 ProcessHeapFlags;
#else
  u32 ProcessHeapFlags;
  uptr ProcessAffinityMask;
#endif
  u16 CSDVersion, DependentLoadFlags;
  uptr EditList, SecurityCookie, SEHandlerTable, SEHandlerCount, GuardCFCheckFunctionPointer,
      GuardCFDispatchFunctionPointer, GuardCFFunctionTable, GuardCFFunctionCount;
  u32 GuardFlags;
  u16 CodeIntegrityFlags, CodeIntegrityCatalog;
  u32 CodeIntegrityCatalogOffset, CodeIntegrityReserved;
  uptr GuardAddressTakenIatEntryTable, GuardAddressTakenIatEntryCount, GuardLongJumpTargetTable,
      GuardLongJumpTargetCount;
};

const struct LoadConfig _load_config_used = {
    .Size = sizeof(struct LoadConfig),
    .SecurityCookie = (uptr)&__security_cookie,
#if !defined(_WIN64)
    .SEHandlerTable = (uptr)__safe_se_handler_table,
    .SEHandlerCount = (uptr)__safe_se_handler_count,
#endif
    .GuardCFCheckFunctionPointer = (uptr)&__guard_check_icall_fptr,
    .GuardCFDispatchFunctionPointer = (uptr)&__guard_dispatch_icall_fptr,
    .GuardCFFunctionTable = (uptr)__guard_fids_table,
    .GuardCFFunctionCount = (uptr)__guard_fids_count,
#if defined(_WIN64)
    /* A relocation cannot truncate lld's 64-bit symbol to 32 bits: the flags that it
       gives a table without metadata, CF_INSTRUMENTED | CF_FUNCTION_TABLE_PRESENT. */
    .GuardFlags = 0x500,
#else
    .GuardFlags = (u32)(uptr)__guard_flags,
#endif
    .GuardAddressTakenIatEntryTable = (uptr)__guard_iat_table,
    .GuardAddressTakenIatEntryCount = (uptr)__guard_iat_count,
    .GuardLongJumpTargetTable = (uptr)__guard_longjmp_table,
    .GuardLongJumpTargetCount = (uptr)__guard_longjmp_count,
};

#if !defined(_WIN64)
/* Two handlers registered for SafeSEH, which lld lists in __safe_se_handler_table. */
int __cdecl FirstHandler(void* record, void* frame, void* context, void* dispatch) {
  (void)record, (void)frame, (void)context, (void)dispatch;
  return 1;
}
int __cdecl SecondHandler(void* record, void* frame, void* context, void* dispatch) {
  (void)record, (void)frame, (void)context, (void)dispatch;
  return 1;
}
__asm__(".safeseh _FirstHandler\n.safeseh _SecondHandler");
#endif

Function volatile hook;

static void Target(void) {}

__declspec(dllexport) void Install(int which) {
  hook = which ? Target : GuardCheck;
}

int __stdcall _DllMainCRTStartup(void* module, unsigned reason, void* reserved) {
  (void)module;
  (void)reserved;
  if (hook) hook();
  return reason != 0;
}
