#pragma once

// The calculation's smallest shared types, kept apart so that window headers can name them
// without pulling in the whole calculation.

namespace kelvora {

enum class Sex { Male, Female };

inline constexpr int kStatementCount = 27;

} // namespace kelvora
