// The data grid's dataset features for the in-memory table and the ADO datasets: a grid over either
// filters by its filter row without an application handler.
#pragma once

// Registers the entries that are not registered yet.
void RegisterGridDataSetFeaturesEh();
