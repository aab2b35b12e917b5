/*
 * Hands exports and workers the same scan state, built once.
 */
#include "engine/duplicates/duplicate_scan.h"

DuplicateScan& duplicateScan() {
    static DuplicateScan* scan = new DuplicateScan();
    return *scan;
}
