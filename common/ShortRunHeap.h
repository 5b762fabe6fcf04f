#pragma once
// The heap of a console program: one short run that reads and makes tables of megabytes. Left to glibc,
// each large block is mapped afresh and given back when freed, and every 4 KB page of it is a fault of
// its own; those faults cost a converter a third of its processor time. Called first thing in main.
void prepareHeapForShortRun();
