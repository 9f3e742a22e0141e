/* A small library that the SharedLibrary tests call: one function per kind of argument the
   signature text can pass, and a few that report how they were called. */
#include <string.h>

int add_ints(int a, int b) { return a + b; }

/* Tells the arguments apart: 100a + 10b + c. */
int three_ints(int a, int b, int c) { return a * 100 + b * 10 + c; }

int one_int(int a) { return a; }

int double_times_100(double d) { return (int)(d * 100.0); }

int float_times_10(float f) { return (int)(f * 10.0f); }

int text_length(const char* text) { return text == 0 ? -1 : (int)strlen(text); }

/* Writes 1, 2, 3 ... into the first n bytes of the buffer; -1 for a null buffer. */
int fill_bytes(unsigned char* buffer, int n) {
    if (buffer == 0) return -1;
    for (int i = 0; i < n; ++i) buffer[i] = (unsigned char)(i + 1);
    return n;
}

int is_null(const void* p) { return p == 0 ? 1 : 0; }

/* A mix of every kind: int, double, float, text, buffer. */
int mixed(int i, double d, float f, const char* s, const unsigned char* b) {
    return i + (int)d + (int)f + (int)strlen(s) + (b != 0 ? b[0] : 1000);
}

int no_arguments(void) { return 42; }

int negative(void) { return -7; }
