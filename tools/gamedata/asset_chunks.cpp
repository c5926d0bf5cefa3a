/*
 * Turns lists of asset specs into the chunks of a game data file. Each public function here hands
 * the writer a chunk name and a lambda that holds its own copies of the specs and writes them into
 * a ChunkBuffer. Offsets go through labels: NewLabel makes one, Ref puts its offset in the stream,
 * and Bind sets it to the place where the target starts, so a target can follow its reference.
 * OffsetTable serves lists with absent items, List those where every item is written, and either
 * callback may write further lists. Fields go out in call order, so moving a line changes the
 * layout.
 */
#include "gamedata/asset_chunks.h"

#include <algorithm>

namespace gamedata {

namespace {

// The common chunk shape: a count, then one offset per item (0 for an absent one),
// then the records, each written by `record` at its label.
template <typename T, typename F>
void OffsetTable(ChunkBuffer& b, const std::vector<T>& items, F&& record) {
  std::vector<Label> labels(items.size());
  // The count includes absent items, which keeps each item's position in the table equal to its
  // index in the spec list.
  b.U32(uint32_t(items.size()));
  for (size_t i = 0; i < items.size(); ++i) {
    if (!items[i].present) {
      b.U32(0);
      continue;
    }
    labels[i] = b.NewLabel();
    b.Ref(labels[i]);
  }
  // The records follow only once the whole table is out. This pass has to skip the same items as
  // the first, as an absent one got no label to bind.
  for (size_t i = 0; i < items.size(); ++i) {
    if (!items[i].present) continue;
    b.Bind(labels[i]);
    record(b, items[i]);
  }
}

// An action list with one action whose code index sits at +32 of its 36-byte record.
void ActionList(ChunkBuffer& b, int32_t code) {
  Label action = b.NewLabel();
  b.U32(1);
  b.Ref(action);
  b.Bind(action);
  b.Zeros(32);
  b.I32(code);
}

// A list of `n` offsets whose items `item(i)` writes after the list.
template <typename F>
void List(ChunkBuffer& b, size_t n, F&& item) {
  std::vector<Label> labels(n);
  b.U32(uint32_t(n));
  // Unlike OffsetTable this has no absent items, so an empty list is just a count of 0.
  for (auto& l : labels) {
    l = b.NewLabel();
    b.Ref(l);
  }
  for (size_t i = 0; i < n; ++i) {
    b.Bind(labels[i]);
    item(i);
  }
}

// Writes a list of layers, each with the same leading fields and then a part chosen by its type. A
// type other than 1 to 4 ends after the common fields.
void WriteRoomLayers(ChunkBuffer& b, const std::vector<RoomLayerSpec>& layers) {
  List(b, layers.size(), [&](size_t i) {
    const RoomLayerSpec& l = layers[i];
    b.String(l.name, true);
    b.I32(l.id);
    b.I32(l.type);
    b.I32(l.depth);
    b.F32(l.x);
    b.F32(l.y);
    b.F32(l.hspeed);
    b.F32(l.vspeed);
    b.U32(l.visible);
    switch (l.type) {
      case 1:
        b.U32(l.bgVisible);
        b.U32(l.bgForeground);
        b.I32(l.bgSprite);
        b.U32(l.bgHTiled);
        b.U32(l.bgVTiled);
        b.U32(l.bgStretch);
        b.U32(l.bgColour);
        b.F32(l.bgImageIndex);
        b.F32(l.bgImageSpeed);
        b.I32(l.bgSpeedType);
        break;
      case 2:
        b.I32(int32_t(l.instances.size()));
        for (int32_t id : l.instances) b.I32(id);
        break;
      case 3: {
        // Three offsets come first, then the lists that exist, in the same order. An empty list
        // gets offset 0 and no label, so the size tests below must match the one in this loop.
        Label lists[3];
        const size_t sizes[3] = {l.tiles.size(), l.sprites.size(), l.sequences.size()};
        for (int k = 0; k < 3; ++k) {
          if (sizes[k] == 0) {
            b.U32(0);
          } else {
            lists[k] = b.NewLabel();
            b.Ref(lists[k]);
          }
        }
        if (sizes[0]) {
          b.Bind(lists[0]);
          List(b, sizes[0], [&](size_t j) {
            const auto& t = l.tiles[j];
            for (int32_t v :
                 {t.x, t.y, t.background, t.left, t.top, t.width, t.height, t.depth, t.id})
              b.I32(v);
            b.F32(t.xscale);
            b.F32(t.yscale);
            b.U32(t.colour);
          });
        }
        if (sizes[1]) {
          b.Bind(lists[1]);
          List(b, sizes[1], [&](size_t j) {
            const auto& s = l.sprites[j];
            b.String(s.name, true);
            b.I32(s.sprite);
            b.I32(s.x);
            b.I32(s.y);
            b.F32(s.xscale);
            b.F32(s.yscale);
            b.U32(s.colour);
            b.F32(s.imageSpeed);
            b.I32(s.speedType);
            b.F32(s.imageIndex);
            b.F32(s.angle);
          });
        }
        if (sizes[2]) {
          b.Bind(lists[2]);
          List(b, sizes[2], [&](size_t j) {
            const auto& s = l.sequences[j];
            b.String(s.name, true);
            b.I32(s.sequence);
            b.I32(s.x);
            b.I32(s.y);
            b.F32(s.xscale);
            b.F32(s.yscale);
            b.U32(s.colour);
            b.F32(s.speedScale);
            b.I32(s.speedType);
            b.F32(s.headPosition);
            b.F32(s.angle);
          });
        }
        break;
      }
      case 4:
        b.I32(l.tileset);
        b.I32(l.cellsX);
        b.I32(l.cellsY);
        // The grid size decides how many cells are written, not the length of the cell data: 3 x 2
        // with 4 cells given writes those 4 and two zeros, and surplus cells are dropped. The
        // product is taken in 64 bits so that a large grid does not overflow an int32_t.
        for (int64_t c = 0; c < int64_t(l.cellsX) * l.cellsY; ++c)
          b.U32(size_t(c) < l.cells.size() ? l.cells[size_t(c)] : 0u);
        break;
      default:
        break;
    }
  });
}

}  // namespace

void WriteObjects(GameDataWriter& w, const std::vector<ObjectSpec>& objects) {
  // Read here because the chunk body is given only the buffer, not the writer.
  const int version = w.header().version;
  w.AddChunk("OBJT", [objects, version](ChunkBuffer& b) {
    OffsetTable(b, objects, [version](ChunkBuffer& b, const ObjectSpec& o) {
      b.String(o.name);
      b.I32(o.sprite);
      b.U32(o.visible);
      b.U32(o.solid);
      b.I32(o.depth);
      b.U32(o.persistent);
      b.I32(o.parent);
      b.I32(o.mask);
      if (version >= 6) {
        b.U32(o.physics);
        b.U32(o.sensor);
        b.I32(o.shape);
        b.F32(o.density);
        b.F32(o.restitution);
        b.I32(o.group);
        b.F32(o.linearDamping);
        b.F32(o.angularDamping);
        // The point count goes out here, but from version 9 on three more fields stand between it
        // and the points themselves.
        b.I32(int32_t(o.points.size()));
        if (version >= 9) {
          b.F32(o.friction);
          b.U32(o.awake);
          b.U32(o.kinematic);
        }
        for (auto& p : o.points) {
          b.F32(p.first);
          b.F32(p.second);
        }
      }
      // There is one event list per type from 0 up, at least 15 of them even when the object has
      // no events. A higher type extends the table: if the highest is 16, 17 lists are written.
      int types = 15;
      for (auto& e : o.events) types = std::max(types, e.type + 1);
      List(b, size_t(types), [&](size_t type) {
        // Gathers the events of this type in their spec order. A type with none still gets its
        // place in the outer list, as a count of 0, because the position is what tells the type.
        std::vector<const EventSpec*> of;
        for (auto& e : o.events)
          if (e.type == int32_t(type)) of.push_back(&e);
        List(b, of.size(), [&](size_t i) {
          b.I32(of[i]->sub);
          ActionList(b, of[i]->code);
        });
      });
    });
  });
}

void WriteRooms(GameDataWriter& w, const std::vector<RoomSpec>& rooms) {
  const int version = w.header().version;
  w.AddChunk("ROOM", [rooms, version](ChunkBuffer& b) {
    OffsetTable(b, rooms, [version](ChunkBuffer& b, const RoomSpec& r) {
      b.String(r.name);
      b.String(r.caption);
      b.U32(r.width);
      b.U32(r.height);
      b.U32(r.speed);
      b.U32(r.persistent);
      b.U32(r.colour);
      b.U32(r.showColour);
      b.I32(r.creationCode);
      b.U16(r.flags);
      b.I16(r.format);
      // These four offsets are written whatever the room holds. Their lists are bound further down
      // even when empty, so none of them is 0.
      Label lists[4];
      for (auto& l : lists) {
        l = b.NewLabel();
        b.Ref(l);
      }
      if (version >= 6) {
        b.U32(r.physics);
        b.Zeros(16);
        b.F32(r.gravityX);
        b.F32(r.gravityY);
        b.F32(r.physicsScale);
      }
      // Stays -1 when no layer list is to follow, either because the format is below 2 or because
      // the room has no layers. The second case still writes a 0 in the offset's place.
      Label layerList = -1;
      if (r.format >= 2) {
        if (r.layers.empty()) {
          b.U32(0);
        } else {
          layerList = b.NewLabel();
          b.Ref(layerList);
        }
      }
      // Works like the layer list but from format 3 on. These optional offsets depend on the
      // room's own format, while the physics block above depends on the file version.
      Label sequenceList = -1;
      if (r.format >= 3) {
        if (r.sequences.empty()) {
          b.U32(0);
        } else {
          sequenceList = b.NewLabel();
          b.Ref(sequenceList);
        }
      }
      b.Bind(lists[0]);
      List(b, r.backgrounds.size(), [&](size_t i) {
        const auto& g = r.backgrounds[i];
        // The casts give the braced list a single element type, without which the loop could not
        // deduce it.
        for (int32_t v :
             {int32_t(g.visible), int32_t(g.foreground), g.index, g.x, g.y, int32_t(g.tileX),
              int32_t(g.tileY), g.hspeed, g.vspeed, int32_t(g.stretch)})
          b.I32(v);
      });
      b.Bind(lists[1]);
      List(b, r.views.size(), [&](size_t i) {
        const auto& v = r.views[i];
        for (int32_t x :
             {int32_t(v.visible), v.viewX, v.viewY, v.viewWidth, v.viewHeight, v.portX, v.portY,
              v.portWidth, v.portHeight, v.hborder, v.vborder, v.hspeed, v.vspeed, v.object})
          b.I32(x);
      });
      b.Bind(lists[2]);
      List(b, r.instances.size(), [&](size_t i) {
        const auto& n = r.instances[i];
        b.I32(n.x);
        b.I32(n.y);
        b.I32(n.object);
        b.I32(n.id);
        b.I32(n.creationCode);
        b.F32(n.xscale);
        b.F32(n.yscale);
        b.F32(n.imageSpeed);
        b.I32(n.imageIndex);
        b.U32(n.colour);
        b.F32(n.angle);
        b.I32(n.preCreateCode);
      });
      b.Bind(lists[3]);
      List(b, r.tiles.size(), [&](size_t i) {
        const auto& t = r.tiles[i];
        for (int32_t v : {t.x, t.y, t.background, t.left, t.top, t.width, t.height, t.depth, t.id})
          b.I32(v);
        b.F32(t.xscale);
        b.F32(t.yscale);
        b.U32(t.colour);
      });
      if (layerList != -1) {
        b.Bind(layerList);
        WriteRoomLayers(b, r.layers);
      }
      // The sequence ids stand directly after their count, with no offset per item as List would
      // write.
      if (sequenceList != -1) {
        b.Bind(sequenceList);
        b.U32(uint32_t(r.sequences.size()));
        for (int32_t id : r.sequences) b.I32(id);
      }
    });
  });
}

void WriteScripts(GameDataWriter& w, const std::vector<ScriptSpec>& scripts) {
  w.AddChunk("SCPT", [scripts](ChunkBuffer& b) {
    OffsetTable(b, scripts, [](ChunkBuffer& b, const ScriptSpec& s) {
      b.String(s.name);
      b.I32(s.code);
    });
  });
}

void WriteOptions(GameDataWriter& w, const OptionsSpec& o) {
  w.AddChunk("OPTN", [o](ChunkBuffer& b) {
    // The two forms differ from the first word on; the constants after them are written the same
    // way for both.
    if (o.flagForm) {
      b.I32(int32_t(0x80000000));
      b.U32(o.formVersion);
      b.U64(o.flags);
      b.I32(100);
      b.U32(o.windowColour);
      b.I32(o.depthCode);
      b.I32(o.resolutionCode);
      b.I32(o.refreshCode);
      b.Zeros(20);
      b.U32(255);
    } else {
      std::vector<uint32_t> fields = o.oldFields;
      // The old form is exactly 35 words: 10 given fields are followed by 25 zeros, and fields
      // past the 35th are cut off.
      fields.resize(35, 0);
      for (uint32_t f : fields) b.U32(f);
    }
    b.U32(uint32_t(o.constants.size()));
    for (auto& c : o.constants) {
      b.String(c.first);
      b.String(c.second);
    }
  });
}

void WritePaths(GameDataWriter& w, const std::vector<PathSpec>& paths) {
  w.AddChunk("PATH", [paths](ChunkBuffer& b) {
    OffsetTable(b, paths, [](ChunkBuffer& b, const PathSpec& p) {
      b.String(p.name);
      b.U32(p.kind);
      b.U32(p.closed);
      b.U32(p.precision);
      // Points lie inline after their count, without offsets.
      b.U32(uint32_t(p.points.size()));
      for (auto& pt : p.points)
        for (float f : pt) b.F32(f);
    });
  });
}

void WriteTimelines(GameDataWriter& w, const std::vector<TimelineSpec>& timelines) {
  w.AddChunk("TMLN", [timelines](ChunkBuffer& b) {
    OffsetTable(b, timelines, [](ChunkBuffer& b, const TimelineSpec& t) {
      b.String(t.name);
      b.U32(uint32_t(t.moments.size()));
      // List does not fit here, as each offset is preceded by its moment's step. All step and
      // offset pairs come first, then the action lists in the same order.
      std::vector<Label> actions(t.moments.size());
      for (size_t i = 0; i < t.moments.size(); ++i) {
        b.I32(t.moments[i].step);
        actions[i] = b.NewLabel();
        b.Ref(actions[i]);
      }
      for (size_t i = 0; i < t.moments.size(); ++i) {
        b.Bind(actions[i]);
        ActionList(b, t.moments[i].code);
      }
    });
  });
}

void WriteBackgrounds(GameDataWriter& w, const std::vector<BackgroundSpec>& backgrounds) {
  // The labels come from the writer, so they are fetched before the chunk body, which sees only
  // the buffer. There is one entry per background, absent ones included, with -1 for no texture
  // page.
  std::vector<Label> pages;
  for (auto& g : backgrounds)
    pages.push_back(g.texturePage >= 0 ? w.TexturePageLabel(g.texturePage) : -1);
  w.AddChunk("BGND", [backgrounds, pages](ChunkBuffer& b) {
    // OffsetTable passes the record but not its index, so this counter finds the matching entry in
    // pages. With the second of three backgrounds absent, the first call uses pages[0] and leaves
    // 1, and the next skips to pages[2]. The skip cannot run past the end, since a call means a
    // present item remains.
    size_t i = 0;
    OffsetTable(b, backgrounds, [&](ChunkBuffer& b, const BackgroundSpec& g) {
      while (!backgrounds[i].present) ++i;
      b.String(g.name);
      b.U32(g.transparent);
      b.U32(g.smooth);
      b.U32(g.preload);
      if (pages[i] >= 0) {
        b.Ref(pages[i]);
      } else {
        b.U32(0);
      }
      ++i;
      b.I32(g.tileVersion);
      for (int32_t v : {g.tileWidth, g.tileHeight, g.borderX, g.borderY, g.columns, g.framesPerTile,
                        g.tileCount, 0})
        b.I32(v);
      b.U64(g.frameTime);
      // No length precedes the frames; the record carries only the tile and frame counts given in
      // the spec.
      for (uint32_t f : g.frames) b.U32(f);
    });
  });
}

void WriteLanguages(GameDataWriter& w, const std::vector<std::string>& keys,
                    const std::vector<LanguageSpec>& languages) {
  w.AddChunk("LANG", [keys, languages](ChunkBuffer& b) {
    b.U32(1);
    b.U32(uint32_t(languages.size()));
    b.U32(uint32_t(keys.size()));
    for (auto& k : keys) b.String(k);
    for (auto& l : languages) {
      b.String(l.name);
      b.String(l.region);
      // Each language writes one text per key, in key order, since only the position ties a text
      // to its key. Missing texts become empty strings and surplus ones are left out.
      for (size_t i = 0; i < keys.size(); ++i)
        b.String(i < l.texts.size() ? l.texts[i] : std::string(), true);
    }
  });
}

void WriteTags(GameDataWriter& w, const std::vector<std::string>& tags,
               const std::vector<TaggedAssetSpec>& assets, uint32_t version) {
  w.AddChunk("TAGS", [tags, assets, version](ChunkBuffer& b) {
    b.U32(version);
    b.U32(uint32_t(tags.size()));
    for (auto& t : tags) b.String(t);
    List(b, assets.size(), [&](size_t i) {
      const auto& a = assets[i];
      // Packs the type into the top 8 bits and the index into the low 24: type 2 with index 5
      // gives 0x02000005. The mask keeps a negative or oversized index from spilling into the
      // type.
      b.U32(uint32_t(a.type) << 24 | (uint32_t(a.index) & 0xFFFFFF));
      b.U32(uint32_t(a.tags.size()));
      for (auto& t : a.tags) b.String(t);
    });
  });
}

}  // namespace gamedata
