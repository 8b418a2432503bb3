// A source file of a lower layer that includes one header (LAYER_PROBE_HEADER), built
// with exactly that layer's include roots, definitions and links. Only the layer tests
// build it: an include that runs upward must not compile.
#include LAYER_PROBE_HEADER
