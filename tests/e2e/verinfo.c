/* Test helper: the version resource of a program as Windows' file properties read it.
   verinfo FILE prints "fixed a.b.c.d" (the file version numbers) and one "Name=value" line for
   each string of the US English, Unicode string table (FileVersion, ProductVersion, ...).
   Exit code 1 when the file has no version resource. */
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>

static const char *const names[] = {"CompanyName",  "FileDescription", "FileVersion",
                                    "InternalName", "LegalCopyright",  "OriginalFilename",
                                    "ProductName",  "ProductVersion",  "Comments"};

int main(int argc, char **argv) {
    if (argc < 2) return 2;
    DWORD unused = 0, size = GetFileVersionInfoSizeA(argv[1], &unused);
    if (!size) return 1;
    char *data = (char *)malloc(size);
    if (!data || !GetFileVersionInfoA(argv[1], 0, size, data)) return 1;
    VS_FIXEDFILEINFO *fixed = NULL;
    UINT len = 0;
    if (VerQueryValueA(data, "\\", (void **)&fixed, &len) && fixed)
        printf("fixed %u.%u.%u.%u\n", (unsigned)HIWORD(fixed->dwFileVersionMS),
               (unsigned)LOWORD(fixed->dwFileVersionMS), (unsigned)HIWORD(fixed->dwFileVersionLS),
               (unsigned)LOWORD(fixed->dwFileVersionLS));
    for (size_t i = 0; i < sizeof names / sizeof names[0]; i++) {
        char key[128];
        char *value = NULL;
        snprintf(key, sizeof key, "\\StringFileInfo\\040904B0\\%s", names[i]);
        if (VerQueryValueA(data, key, (void **)&value, &len) && value) printf("%s=%s\n", names[i], value);
    }
    free(data);
    return 0;
}
