// One program that uses another one's code.
#include "vorplund.h"
#include "own.h"
