#pragma once
// The heap of a console program: one short run that reads and makes tables of megabytes. Left to glibc,
// each large block is mapped afresh and given back when freed, and every page of it is faulted in again
// at its next use. Called first thing in main.
void prepareHeapForShortRun();
