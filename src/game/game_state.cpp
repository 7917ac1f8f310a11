/*
 * Ties both functions to one RecordBinding, so game_state reaches the record bind_game_state
 * bound.
 */
#include "game/game_state.h"

#include "pc/record_binding.h"

namespace qbm {

GameState& game_state() { return pc::RecordBinding<GameState>::record(); }

GameState* bind_game_state(GameState* record) { return pc::RecordBinding<GameState>::bind(record); }

} // namespace qbm
