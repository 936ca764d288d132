// LandXML 1.2 of a triangle mesh: one TIN surface in the zone's plane rectangular coordinates,
// with the coordinate system named as Japan's civil-engineering CAD (J-LandXML) reads it.
//
// LandXML writes a point as "northing easting elevation" (surveying's X north, Y east). The faces
// keep the mesh's order, counter-clockwise seen from above on a map (east to the right, north
// up): their normals point up. Read in the points' own order, northing first, the same faces turn
// clockwise, which is how surveying coordinates (X north, Y east, angles clockwise) see a face
// from above.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "mesh/mesh_result.h"
#include "mesh/tin/tin_writers.h"
#include "output/number_text.h"
#include "output/output_stream.h"

namespace tolven::mesh {
namespace {

std::string Escaped(const std::string& text) {
  std::string escaped;
  for (const char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      default:
        // Control characters other than tab are not allowed in XML 1.0.
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t') {
          escaped += ' ';
        } else {
          escaped += c;
        }
    }
  }
  return escaped;
}

std::string Metres(double value) {
  char text[40];
  return std::string(text, PutMillimetres(text, value));
}

}  // namespace

JapanZoneNames JapanZoneOf(int epsg_code) {
  struct Range {
    int first;
    const char* datum;
  };
  static constexpr Range kRanges[] = {{6669, "JGD2011"}, {2443, "JGD2000"}, {30161, "TD"}};
  for (const Range& range : kRanges) {
    if (epsg_code >= range.first && epsg_code < range.first + 19) {
      return {range.datum, std::to_string(epsg_code - range.first + 1) + "(X,Y)"};
    }
  }
  return {};
}

MeshResult WriteLandXml(OutputSink& sink, const TriangleMesh& mesh, const Placement& placement,
                        const std::string& name) {
  // The date and time in UTC, from the calendar of <chrono> (gmtime_r is POSIX only).
  const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  const auto today = std::chrono::floor<std::chrono::days>(now);
  const std::chrono::year_month_day day{today};
  const std::chrono::hh_mm_ss clock{now - today};
  char date[16], time[16];
  std::snprintf(date, sizeof date, "%04d-%02u-%02u", static_cast<int>(day.year()),
                static_cast<unsigned>(day.month()), static_cast<unsigned>(day.day()));
  std::snprintf(time, sizeof time, "%02d:%02d:%02d", static_cast<int>(clock.hours().count()),
                static_cast<int>(clock.minutes().count()),
                static_cast<int>(clock.seconds().count()));
  const JapanZoneNames zone = JapanZoneOf(placement.epsg_code);
  std::string head =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<LandXML xmlns=\"http://www.landxml.org/schema/LandXML-1.2\" "
      "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
      "xsi:schemaLocation=\"http://www.landxml.org/schema/LandXML-1.2 "
      "http://www.landxml.org/schema/LandXML-1.2/LandXML-1.2.xsd\" version=\"1.2\" date=\"" +
      std::string(date) + "\" time=\"" + time +
      "\">\n"
      "<!-- tolven-convert terrain " +
      Escaped(PlacementText(placement)) + " -->\n<!-- " + Escaped(TinText(mesh)) +
      " -->\n"
      "<Units><Metric areaUnit=\"squareMeter\" linearUnit=\"meter\" volumeUnit=\"cubicMeter\" "
      "temperatureUnit=\"celsius\" pressureUnit=\"HPA\" angularUnit=\"decimal degrees\" "
      "directionUnit=\"decimal degrees\"/></Units>\n"
      "<CoordinateSystem name=\"" +
      Escaped(placement.crs_name) + "\" epsgCode=\"" + std::to_string(placement.epsg_code) + "\"";
  if (!zone.datum.empty()) {
    head += " horizontalDatum=\"" + zone.datum + "\" verticalDatum=\"T.P\" " +
            "horizontalCoordinateSystemName=\"" + zone.zone + "\"";
  }
  head += "/>\n<Application name=\"tolven-convert\" manufacturer=\"TOLVEN\"/>\n";
  head += "<Surfaces><Surface name=\"" + Escaped(name) + "\" desc=\"" + Escaped(TinText(mesh)) +
          "\"><Definition surfType=\"TIN\" elevMin=\"" + Metres(mesh.min[2]) + "\" elevMax=\"" +
          Metres(mesh.max[2]) + "\">\n<Pnts>\n";
  OutputStream out(sink);
  out.Append(head);
  const double east = placement.origin.east, north = placement.origin.north;
  std::uint64_t id = 0;
  bool read = mesh.ReadVertices(false, [&](std::span<const PlacedVertex> chunk) {
    for (const PlacedVertex& v : chunk) {
      char* p = out.Room(96);
      std::memcpy(p, "<P id=\"", 7);
      p = PutUnsigned(p + 7, ++id);
      std::memcpy(p, "\">", 2);
      p = PutMillimetres(p + 2, v.y + north);
      *p++ = ' ';
      p = PutMillimetres(p, v.x + east);
      *p++ = ' ';
      p = PutMillimetres(p, v.z);
      std::memcpy(p, "</P>\n", 5);
      out.Commit(p + 5);
    }
  });
  if (read) out.Append("</Pnts>\n<Faces>\n");
  read = read && mesh.ReadTriangles([&out](std::span<const PlacedTriangle> chunk) {
    for (const PlacedTriangle& t : chunk) {
      char* p = out.Room(80);
      std::memcpy(p, "<F>", 3);
      p += 3;
      for (int k = 0; k < 3; ++k) {
        if (k > 0) *p++ = ' ';
        p = PutUnsigned(p, static_cast<std::uint64_t>(t.v[k]) + 1);
      }
      std::memcpy(p, "</F>\n", 5);
      out.Commit(p + 5);
    }
  });
  if (!read) return {MeshStatus::kWriteFailed, {mesh.read_failure(), {}, {}}};
  out.Append("</Faces>\n</Definition></Surface></Surfaces>\n</LandXML>\n");
  if (!out.Close()) return {MeshStatus::kWriteFailed, out.failure()};
  return {MeshStatus::kComplete, {}};
}

}  // namespace tolven::mesh
