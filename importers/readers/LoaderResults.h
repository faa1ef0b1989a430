#pragma once

// What the loader of each format (loadOBJ, loadDXF, ...) gives: one of these results.
inline constexpr int kImportLoaded = 0;
inline constexpr int kImportFailed = 1;
inline constexpr int kImportCancelled = 2;
inline constexpr int kImportReported = 3;
