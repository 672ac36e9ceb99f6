#pragma once

// The program's compiled-in files (schema, seed, style sheet) live in a static library; the linker keeps them
// only when something calls this first.
void ensureResources();
