/*
 * Defines the shared buffer, which static storage fills with zeros at start.
 */
#include "text/work_text.h"

char work_text[kWorkTextSize];
