// The version that every program prints for --version and in its usage text.
#ifndef SUPPORT_VERSION_H
#define SUPPORT_VERSION_H

const char VERSION[] = "1.1.0";

#endif
