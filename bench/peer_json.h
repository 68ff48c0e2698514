/*
 * peer_json.h - the peer's JSON, read and written with RapidJSON the way
 * the library reads and writes it: track objects and tracks arrays in,
 * track objects and the settings out.
 */
#ifndef PBK_BENCH_PEER_JSON_H
#define PBK_BENCH_PEER_JSON_H

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "peer.h"

namespace peer_json {

using json_value = rapidjson::Value;
using json_writer = rapidjson::Writer<rapidjson::StringBuffer>;

/* Parses text into *doc as strict standard JSON, as the library reads it;
 * false when it is none. */
bool parse(rapidjson::Document* doc, const char* text);

/* The first member called name of the object obj, or nullptr. */
const json_value* member(const json_value& obj, const char* name);

/* The string v up to its first NUL: the library keeps C strings, so a
 * title holding an escaped U+0000 ends there in its snapshot too. */
std::string c_text(const json_value& v);

/* Fills *t from the track object v; false when v is not usable. */
bool read_track(const json_value& v, peer_track* t);

/* The usable elements of the array arr, in order; the others are skipped. */
std::vector<peer_track> read_tracks(const json_value& arr);

/* Position of the track whose "streamURL" is url among the usable
 * elements of arr (the positions a load gives them), or -1. An element
 * that takes its URL from "id" never matches. */
int64_t find_track(const json_value& arr, const std::string& url);

void write_string(json_writer* w, const std::string& s);

/* A track object with the snapshot's members, in its order. */
void write_track(json_writer* w, const peer_track& t);

/* The three settings that the snapshot and the resume record both hold,
 * in the order both write them. */
void write_settings(json_writer* w, int repeat, bool shuffled, float rate);

}  // namespace peer_json

#endif
