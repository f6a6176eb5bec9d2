/* The system calls of a redirected run of quadrix for the year 1998, and
 * nothing else: the same bytes written one per call, the year read one byte
 * per call, in the same order (123 writes up to the prompt, 5 reads, 385
 * writes). whole_run_bench times quadrix against it: what quadrix takes
 * beyond this program is its own work, not the kernel's. The texts are its
 * output in code page 437; the benchmark checks that the two still agree. */

#include <stddef.h>
#include <unistd.h>

static const char up_to_the_prompt[] =
    "\r\n"
    "Ce programme d\202termine les dates des \202quinoxes et des soltices\r\n"
    "R\202alis\202 par l'\202quipe quadrix\r\n"
    "\r\n"
    "Entrez l'ann\202e d\202sir\202e ? ";

static const char report[] =
    "\r\n"
    "\r\n"
    " Voici les dates de d\202but des saisons pour  1998 \r\n"
    "\r\n"
    "EQUINOXE DE PRINTEMPS\r\n"
    " 1998 MARS 20  A  19 H 50 MIN\r\n"
    "\r\n"
    "SOLSTICE D'\220T\220\r\n"
    " 1998 JUIN 21  A  14 H 5 MIN\r\n"
    "\r\n"
    "EQUINOXE D'AUTOMNE\r\n"
    " 1998 SEPTEMBRE 23  A  5 H 39 MIN\r\n"
    "\r\n"
    "SOLSTICE D'HIVER\r\n"
    " 1998 DECEMBRE 22  A  1 H 50 MIN\r\n"
    "\r\n"
    "\r\n"
    "Programm\202 selon les formules de Astronomical Formulae for calculator\r\n"
    "de Tavrel\r\n"
    "R\202alis\202 par l'\202quipe quadrix\r\n";

static int write_each_byte(const char* text, size_t size)
{
    for (size_t i = 0; i < size; ++i) {
        if (write(1, text + i, 1) != 1) {
            return -1;
        }
    }
    return 0;
}

int main(void)
{
    char byte = 0;
    if (write_each_byte(up_to_the_prompt, sizeof up_to_the_prompt - 1) != 0) {
        return 1;
    }
    do {
        if (read(0, &byte, 1) != 1) {
            return 1;
        }
    } while (byte != '\r');
    return write_each_byte(report, sizeof report - 1) != 0;
}
