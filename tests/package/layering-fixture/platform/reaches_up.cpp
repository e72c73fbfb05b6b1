// A library that reaches up into a program.
#include "vorplund.h"
