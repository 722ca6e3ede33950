#pragma once
// Why a high-score request failed, as its popup told the player.

enum class RequestFailure { Unreachable, TimedOut, ServerFailed };
