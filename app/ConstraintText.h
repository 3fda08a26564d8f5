// What the user reads when the database refuses a write by one of its named rules: a check of a table,
// a unique key or a rule trigger of db/schema, each turned into a sentence saying what to do.
#pragma once

#include "platform/rtl/Types.h"

// The sentence for a rule of the database by its name; empty for a name the client does not know. A
// column's check that refuses NaN and the infinities (<table>_<column>_finite) names the column's field.
String ConstraintRefusalText(const String& constraintName);

// The name of the rule a refusal's server text names (`constraint "name"`); empty when it names none.
String RefusedConstraintName(const String& serverText);

// The name the server quotes after mark in text ("constraint \"", "table \""): the first one, or with
// last the last one; empty when there is none.
String QuotedAfter(const String& text, const String& mark, bool last = false);
