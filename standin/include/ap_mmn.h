// The module magic numbers: what a module record must carry for the host to accept it.
#ifndef STANDIN_AP_MMN_H
#define STANDIN_AP_MMN_H

#define MODULE_MAGIC_NUMBER_MAJOR 19990320
#define MODULE_MAGIC_NUMBER_MINOR 18
// The extended-API cookie: 'E', 'A', 'P', 'I' as one 32-bit number.
#define MODULE_MAGIC_COOKIE 0x45415049UL
// The plain API's cookie: 'A', 'P', '1', '3'. A module with it has no extended-API fields.
#define MODULE_MAGIC_COOKIE_AP13 0x41503133UL

#endif
