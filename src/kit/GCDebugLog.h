#pragma once
// The frame's console log.

#include <string>

// Level of per-frame diagnostics: dropped unless switched on with setDebuglogDebugLevel.
inline constexpr const char* DEBUG_LEVEL_SYS_DEBUG = "DEBUG_LEVEL_SYS_DEBUG";

// Writes "[MM-dd HH:mm:ss]: <message>" to the console log.
void debuglog(const std::string& message);

// Logs "[<level>](<object> <method>): <message>". Levels in use: "DEBUG_LEVEL_SYS_ERROR",
// "DEBUG_LEVEL_SYS_WARN", and DEBUG_LEVEL_SYS_DEBUG (written only while switched on).
void debuglogFormat(const char* level, const std::string& object, const std::string& method,
                    const std::string& message);

// Switches the DEBUG_LEVEL_SYS_DEBUG lines on or off (off at start).
void setDebuglogDebugLevel(bool on);
bool isDebuglogDebugLevel();
