#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

// A Turtle file as the statements an independent parser finds in it: Debian's
// serdi (serd's own command) rewrites the file as N-Triples, one statement per
// line, which is read here. IRIs are kept without their angle brackets, blank
// nodes as "_:name" and literals as their text (datatype and language dropped).
class TurtleGraph
{
public:
    struct Triple
    {
        std::string subject, predicate, object;
    };

    // Parses `file` with serdi; `error` says what went wrong when it returns no statements.
    static TurtleGraph read (const juce::File& file)
    {
        TurtleGraph graph;
        juce::ChildProcess serdi;

        if (! serdi.start (juce::StringArray { MORROWGLASS_SERDI, "-i", "turtle", "-o", "ntriples", file.getFullPathName() },
                           juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        {
            graph.error = "cannot run serdi";
            return graph;
        }

        const auto output = serdi.readAllProcessOutput();
        serdi.waitForProcessToFinish (30000);

        if (serdi.getExitCode() != 0)
        {
            graph.error = "serdi refused " + file.getFullPathName() + ": " + output;
            return graph;
        }

        for (const auto& line : juce::StringArray::fromLines (output))
            if (line.trim().isNotEmpty() && ! graph.parseLine (line.toStdString()))
                graph.error = "not an N-Triples statement: " + line;

        return graph;
    }

    std::vector<std::string> objects (const std::string& subject, const std::string& predicate) const
    {
        std::vector<std::string> found;
        for (const auto& t : triples)
            if (t.subject == subject && t.predicate == predicate)
                found.push_back (t.object);
        return found;
    }

    // The first object, or an empty string.
    std::string object (const std::string& subject, const std::string& predicate) const
    {
        const auto found = objects (subject, predicate);
        return found.empty() ? std::string() : found.front();
    }

    bool has (const std::string& subject, const std::string& predicate, const std::string& object) const
    {
        for (const auto& t : triples)
            if (t.subject == subject && t.predicate == predicate && t.object == object)
                return true;
        return false;
    }

    std::vector<Triple> triples;
    juce::String error;

private:
    // One statement: three terms and a full stop.
    bool parseLine (const std::string& line)
    {
        size_t pos = 0;
        Triple t;
        if (! term (line, pos, t.subject) || ! term (line, pos, t.predicate) || ! term (line, pos, t.object))
            return false;

        skipSpaces (line, pos);
        if (pos >= line.size() || line[pos] != '.')
            return false;

        triples.push_back (std::move (t));
        return true;
    }

    static void skipSpaces (const std::string& line, size_t& pos)
    {
        while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t'))
            ++pos;
    }

    static bool term (const std::string& line, size_t& pos, std::string& out)
    {
        skipSpaces (line, pos);
        if (pos >= line.size())
            return false;

        if (line[pos] == '<')
        {
            const auto end = line.find ('>', pos);
            if (end == std::string::npos)
                return false;
            out = line.substr (pos + 1, end - pos - 1);
            pos = end + 1;
            return true;
        }

        if (line.compare (pos, 2, "_:") == 0)
        {
            const auto end = line.find_first_of (" \t", pos);
            out = line.substr (pos, end - pos);
            pos = end;
            return end != std::string::npos;
        }

        if (line[pos] == '"')
            return literal (line, pos, out);

        return false;
    }

    // A quoted string with the escapes N-Triples allows in our files, then
    // an optional datatype or language tag, which is skipped.
    static bool literal (const std::string& line, size_t& pos, std::string& out)
    {
        out.clear();
        for (++pos; pos < line.size() && line[pos] != '"'; ++pos)
        {
            if (line[pos] != '\\')
            {
                out += line[pos];
                continue;
            }

            if (++pos >= line.size())
                return false;

            switch (line[pos])
            {
                case 't':  out += '\t'; break;
                case 'n':  out += '\n'; break;
                case 'r':  out += '\r'; break;
                case '"':  out += '"';  break;
                case '\\': out += '\\'; break;
                default:   return false;
            }
        }

        if (pos >= line.size())
            return false;

        ++pos;
        if (line.compare (pos, 2, "^^") == 0)
        {
            const auto end = line.find ('>', pos);
            if (end == std::string::npos)
                return false;
            pos = end + 1;
        }
        else if (pos < line.size() && line[pos] == '@')
        {
            pos = line.find_first_of (" \t", pos);
            return pos != std::string::npos;
        }

        return true;
    }
};
