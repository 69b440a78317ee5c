/* The start of the static harbex-statusline, in place of the C library's own.

   A static program's start in glibc first asks the processor what it can do:
   some forty CPUID instructions, to pick the fastest string functions and size
   their copies to the caches. On a virtual machine every CPUID leaves the guest
   for the hypervisor, several microseconds each, and together they cost more
   than all the rest of a run of this tool, which copies a few kilobytes. So
   this start does what glibc's does for a static program, in its order, minus
   asking the processor, reading GLIBC_TUNABLES and the dynamic loader's set-up
   (the program's origin and library paths for dlopen, which this program never
   calls, the vDSO's symbols, the read-only relocated data):
     - the string functions' resolvers see no processor features and choose
       their baseline (SSE2) versions, which every x86-64 processor has;
     - the size thresholds that glibc would work out from the caches are the
       fixed values below (its own defaults for a 32 KiB data cache and 1 MiB
       shared cache);
     - clock_gettime makes a system call instead of reading the vDSO.

   It leans on glibc's private start-up functions, so it is written against one
   version (2.36, Debian 12's) and steps aside for any other: the file is then
   empty and glibc's start runs. A glibc that has moved anything it needs fails
   the link (a symbol missing, or its own start pulled in beside this one)
   rather than the run. */

#include <stdlib.h> /* defines __GLIBC__ with glibc */

#if defined(__x86_64__) && defined(__GLIBC__) && __GLIBC__ == 2 && __GLIBC_MINOR__ == 36

#include <elf.h>
#include <link.h>
#include <stddef.h>
#include <stdint.h>

#define HIDDEN __attribute__((visibility("hidden")))

typedef void (*ArrayFunction)(int, char**, char**);

extern char** __environ;
extern void* __libc_stack_end;
extern int __libc_enable_secure;
extern int __libc_argc HIDDEN;
extern char** __libc_argv HIDDEN;
extern void* _dl_random HIDDEN;
extern const ElfW(Phdr) * _dl_phdr HIDDEN;
extern size_t _dl_phnum HIDDEN;
extern int _dl_stack_flags HIDDEN;

extern void _dl_aux_init(ElfW(auxv_t) * vector) HIDDEN;
extern void _dl_relocate_static_pie(void) HIDDEN;
extern void __libc_setup_tls(void);
extern void __libc_early_init(_Bool initial) HIDDEN;
extern void __init_misc(int argc, char** argv, char** environment) HIDDEN;
extern void __libc_check_standard_fds(void) HIDDEN;
extern void* _dl_debug_initialize(ElfW(Addr) base, long name_space) HIDDEN;
extern void __libc_fatal(const char* message) __attribute__((noreturn));
extern int __cxa_atexit(void (*function)(void*), void* argument, void* handle);
extern void _init(void);
extern void _fini(void);

extern ArrayFunction __preinit_array_start[] HIDDEN;
extern ArrayFunction __preinit_array_end[] HIDDEN;
extern ArrayFunction __init_array_start[] HIDDEN;
extern ArrayFunction __init_array_end[] HIDDEN;
extern void (*__fini_array_start[])(void) HIDDEN;
extern void (*__fini_array_end[])(void) HIDDEN;
extern const ElfW(Rela) __rela_iplt_start[] __attribute__((weak)) HIDDEN;
extern const ElfW(Rela) __rela_iplt_end[] __attribute__((weak)) HIDDEN;

/* Read by memcpy, memset and their kin; glibc's start sets them from the
   caches' sizes (bytes). */
long int __x86_data_cache_size_half HIDDEN = 32 * 1024 / 2;
long int __x86_data_cache_size HIDDEN = 32 * 1024;
long int __x86_shared_cache_size_half HIDDEN = 1024 * 1024 / 2;
long int __x86_shared_cache_size HIDDEN = 1024 * 1024;
long int __x86_shared_non_temporal_threshold HIDDEN = 1024 * 1024 * 3 / 4;
long int __x86_rep_movsb_threshold HIDDEN = 2048;
long int __x86_rep_stosb_threshold HIDDEN = 2048;
long int __x86_rep_movsb_stop_threshold HIDDEN = 1024 * 1024 * 3 / 4;
int __x86_string_control HIDDEN;

static void runFiniArray(void* unused) {
    (void)unused;
    for (size_t i = (size_t)(__fini_array_end - __fini_array_start); i-- > 0;)
        __fini_array_start[i]();
    _fini();
}

static void runArray(ArrayFunction* start, ArrayFunction* end, int argc, char** argv) {
    for (ArrayFunction* function = start; function < end; ++function)
        (*function)(argc, argv, __environ);
}

/* The stack guard changes under this function's feet, so it has none. */
__attribute__((noreturn, no_stack_protector)) int __libc_start_main(int (*main)(int, char**, char**), int argc,
                                                                    char** argv, void (*init)(void), void (*fini)(void),
                                                                    void (*rtld_fini)(void), void* stack_end) {
    (void)init;
    (void)fini;
    __environ = &argv[argc + 1];
    __libc_stack_end = stack_end;
    char** entry = __environ;
    while (*entry++ != NULL) {
    }
    _dl_aux_init((ElfW(auxv_t)*)entry);

    _dl_relocate_static_pie();
    for (const ElfW(Rela)* relocation = __rela_iplt_start; relocation < __rela_iplt_end; ++relocation) {
        if (ELF64_R_TYPE(relocation->r_info) != R_X86_64_IRELATIVE)
            __libc_fatal("Unexpected reloc type in static binary.\n");
        ElfW(Addr)* const slot = (ElfW(Addr)*)relocation->r_offset;
        *slot = ((ElfW(Addr)(*)(void))relocation->r_addend)();
    }

    __libc_setup_tls();
    uintptr_t stackGuard;
    __builtin_memcpy(&stackGuard, _dl_random, sizeof stackGuard);
    stackGuard &= ~(uintptr_t)0xff; /* a zero byte first stops string overflows reading it */
    __asm__ volatile("mov %0, %%fs:0x28" ::"r"(stackGuard));
    uintptr_t pointerGuard;
    __builtin_memcpy(&pointerGuard, (const char*)_dl_random + sizeof stackGuard, sizeof pointerGuard);
    __asm__ volatile("mov %0, %%fs:0x30" ::"r"(pointerGuard));

    if (rtld_fini != NULL)
        __cxa_atexit((void (*)(void*))rtld_fini, NULL, NULL);
    __libc_early_init(1);

    /* What __libc_init_first does, but for the dynamic loader's set-up; the
       one part of that kept is the stack's permissions, which threads' stacks
       follow. */
    __libc_argc = argc;
    __libc_argv = argv;
    __init_misc(argc, argv, __environ);
    for (size_t i = 0; i < _dl_phnum; ++i) {
        if (_dl_phdr[i].p_type == PT_GNU_STACK) {
            _dl_stack_flags = (int)_dl_phdr[i].p_flags;
            break;
        }
    }

    __cxa_atexit(runFiniArray, NULL, NULL);
    if (__libc_enable_secure)
        __libc_check_standard_fds();
    runArray(__preinit_array_start, __preinit_array_end, argc, argv);
    _init();
    runArray(__init_array_start, __init_array_end, argc, argv);
    _dl_debug_initialize(0, 0);
    exit(main(argc, argv, __environ));
}

#endif
