// Stands in for a new AppImage in the update tests: writes down how it was started, one
// argument a line, its own path first, to the file that ORVANE_TEST_RECORD names.
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv) {
  const char* record = getenv("ORVANE_TEST_RECORD");
  if (!record) return 2;
  FILE* out = fopen(record, "w");
  if (!out) return 3;
  for (int i = 0; i < argc; ++i) fprintf(out, "%s\n", argv[i]);
  return fclose(out) == 0 ? 0 : 4;
}
