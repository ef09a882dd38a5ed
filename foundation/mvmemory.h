#pragma once
// Process-wide allocator settings of the programs (and of the benchmarks, which measure
// what a user gets).

namespace mv {

// Tables of hundreds of thousands of rows and packets of tens of megabytes are built and
// dropped again and again. By default glibc maps each block above a few hundred kilobytes
// on its own and hands it back to the kernel when it is freed, so every packet written or
// read faults all its pages in afresh (on a virtual machine that costs far more than
// writing the bytes). Large blocks are taken from the heap and reused instead, and up to
// 256 MB of free memory stays with the process. Call once at the start of main.
void KeepLargeBlocksInProcess();

} // namespace mv
