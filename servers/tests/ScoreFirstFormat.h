#pragma once
// The tables of the score server's first files (user_version 0: device ids in the clear; 1:
// digests), as that version made them.

#include <string>

inline const std::string kScoreFirstFormat =
    "CREATE TABLE users(id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL, "
    "name_key TEXT NOT NULL UNIQUE, device TEXT NOT NULL, created TEXT NOT NULL);"
    "CREATE TABLE scores(id INTEGER PRIMARY KEY AUTOINCREMENT, user_id INTEGER NOT NULL "
    "REFERENCES users(id), game TEXT NOT NULL, level INTEGER NOT NULL, result INTEGER NOT NULL, "
    "created TEXT NOT NULL);"
    "CREATE INDEX scores_user ON scores(user_id);"
    "CREATE TABLE best(user_id INTEGER NOT NULL, game TEXT NOT NULL, level INTEGER NOT NULL, "
    "result INTEGER NOT NULL, score_id INTEGER NOT NULL, created TEXT NOT NULL, "
    "PRIMARY KEY(user_id, game, level));"
    "CREATE INDEX best_order ON best(game, level, result, score_id);"
    "CREATE TABLE social(user_id INTEGER PRIMARY KEY, app TEXT NOT NULL, sn_id TEXT NOT NULL, "
    "screen_name TEXT NOT NULL, email TEXT NOT NULL, profile_url TEXT NOT NULL);"
    "CREATE INDEX social_id ON social(app, sn_id);";
