#pragma once

// Client-side vertex arrays the 3D view fills while it walks the model and hands to OpenGL in
// one call per run of equal state. They keep their memory from frame to frame.

#include <GL/gl.h>

#include <vector>

#include "core/Geometry.h"

class VertexStream {
public:
    void addVertex(const qvx::Vec3& p)
    {
        positions_.push_back(static_cast<float>(p.x));
        positions_.push_back(static_cast<float>(p.y));
        positions_.push_back(static_cast<float>(p.z));
    }
    void addNormal(const qvx::Vec3& n)
    {
        normals_.push_back(static_cast<float>(n.x));
        normals_.push_back(static_cast<float>(n.y));
        normals_.push_back(static_cast<float>(n.z));
    }
    void addTexCoord(double u, double v)
    {
        texCoords_.push_back(static_cast<float>(u));
        texCoords_.push_back(static_cast<float>(v));
    }
    void addColour(float r, float g, float b)
    {
        colours_.push_back(r);
        colours_.push_back(g);
        colours_.push_back(b);
    }
    bool empty() const { return positions_.empty(); }

    // Draws what was added (the arrays that were filled for every vertex) and empties the stream.
    void draw(GLenum mode)
    {
        const GLsizei count = static_cast<GLsizei>(positions_.size() / 3);
        if (count > 0) {
            const bool normals = normals_.size() == positions_.size();
            const bool texCoords = texCoords_.size() / 2 == positions_.size() / 3;
            const bool colours = colours_.size() == positions_.size();
            glEnableClientState(GL_VERTEX_ARRAY);
            glVertexPointer(3, GL_FLOAT, 0, positions_.data());
            if (normals) {
                glEnableClientState(GL_NORMAL_ARRAY);
                glNormalPointer(GL_FLOAT, 0, normals_.data());
            }
            if (texCoords) {
                glEnableClientState(GL_TEXTURE_COORD_ARRAY);
                glTexCoordPointer(2, GL_FLOAT, 0, texCoords_.data());
            }
            if (colours) {
                glEnableClientState(GL_COLOR_ARRAY);
                glColorPointer(3, GL_FLOAT, 0, colours_.data());
            }
            glDrawArrays(mode, 0, count);
            glDisableClientState(GL_VERTEX_ARRAY);
            glDisableClientState(GL_NORMAL_ARRAY);
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
            glDisableClientState(GL_COLOR_ARRAY);
        }
        positions_.clear();
        normals_.clear();
        texCoords_.clear();
        colours_.clear();
    }

private:
    std::vector<float> positions_;
    std::vector<float> normals_;
    std::vector<float> texCoords_;
    std::vector<float> colours_;
};

struct KovrelDrawBuffers {
    VertexStream faces;
    VertexStream lines;
};
