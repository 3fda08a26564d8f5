// The creation of every accounting form at start-up, in the program's fixed order.
#pragma once

// Registers the form resources of the accounting libraries, then creates the forms.
void CreateAccountingForms();
