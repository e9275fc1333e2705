#pragma once

// The product version that the suite expects the running program to carry: in
// the Windows build's version resource, and in the simulated machine's settings.
#define CONFORMANCE_PRODUCT_VERSION "2.3.1+45"
