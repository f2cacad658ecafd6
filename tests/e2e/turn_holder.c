/* Holds the machine-wide turn of the tool's runs, as a hung run or any program of a signed-in user
 * may: takes the named mutex, says "held" on standard output, and keeps it until the file given
 * exists (without one, until it is ended); then lets it go and says "released".
 *
 * Usage: turn_holder [RELEASE_FILE] */
#include <windows.h>

#include <stdio.h>

int wmain(int argc, wchar_t** argv) {
  HANDLE mutex = CreateMutexW(NULL, FALSE, L"Global\\DR4Recovery.DatabaseSettings");
  if (!mutex) {
    fprintf(stderr, "turn_holder: no mutex (error %lu)\n", GetLastError());
    return 1;
  }
  if (WaitForSingleObject(mutex, 0) != WAIT_OBJECT_0) {
    fputs("turn_holder: the turn is someone else's\n", stderr);
    return 1;
  }
  puts("held");
  fflush(stdout);
  while (argc < 2 || GetFileAttributesW(argv[1]) == INVALID_FILE_ATTRIBUTES) Sleep(100);
  ReleaseMutex(mutex);
  puts("released");
  fflush(stdout);
  CloseHandle(mutex);
  return 0;
}
