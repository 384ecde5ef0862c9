// The layers DRAWMAP reads from the suite's files: the capture probability of
// MIRVOTH's array file, one realization of a property field from the
// stochastic CSV file, and MODFLOW 6's particle tracks. Each prints the
// suite's reading lines and returns 0, or 1 with the reason in AMESSAGE.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/casefile.h"
#include "drawmap/picture.h"

namespace drawmap {

// Every active cell must hold a probability from 0 to 1.
int load_probability(const std::string& arrayfile, const suite::CaseData& cd, CellField& field,
                     std::string& AMESSAGE);

// The conductivity (porosity false) or porosity of the realization numbered
// `realization` on the CSV header. Conductivities must be above zero, as
// they are drawn on a logarithmic scale. The rows are found by their place
// in the layout of the case (common/stochastic_csv.h), and each must carry
// the name of its cell (kcell{n} or pcell{n}), as must the row after the
// block, so that a file of another case is refused rather than drawn with
// other values; casefile names the case in that message.
int load_property(const std::string& csvfile, bool porosity, int32_t realization,
                  const std::string& casefile, const suite::CaseData& cd, CellField& field,
                  std::string& AMESSAGE);

// The tracks in map coordinates, each marked captured when it terminates in
// the cell of the well or spring (common/track_file.h: track_ends_in). A file
// without a single track is refused: it is what a failed or unfinished model
// run leaves. So is a file of another case: every record must fit the case
// (common/track_file.h: track_record_fits); casefile names the case in that
// message.
int load_tracks(const std::string& trackfile, const std::string& casefile,
                const suite::CaseData& cd, TrackLines& lines, std::string& AMESSAGE);

// The capture zone of the one model run that wrote the track file: 1 in
// every cell whose particle the well or spring captures (the capture rule of
// common/track_file.h), 0 elsewhere, NCOL x NROW values in grid order.
// Particle n is the one released in the n-th active cell, as QUORLAN numbers
// them. A file without a single termination record is refused, and so is
// one whose records do not fit the case, as for load_tracks.
int load_capture_zone(const std::string& trackfile, const std::string& casefile,
                      const suite::CaseData& cd, std::vector<double>& zone, std::string& AMESSAGE);

}  // namespace drawmap
