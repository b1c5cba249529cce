// The scene's layers: recorded apart, painted in layer order.
#include <vrel_ui/scene.h>

#include <base/verify.h>

#include <iterator>

namespace vrel_ui {

void Scene::begin_layer(Layer layer) { m_open.push_back(layer); }

void Scene::end_layer()
{
    VERIFY(!m_open.empty());
    m_open.pop_back();
}

void Scene::merge_layers()
{
    // A layer still open would lose the rest of its commands to the next frame's base layer.
    VERIFY(m_open.empty());
    for (std::vector<Command>& layer : m_layers) {
        m_commands.insert(
            m_commands.end(), std::make_move_iterator(layer.begin()), std::make_move_iterator(layer.end()));
        // Cleared, not released: the next frame records about as much again.
        layer.clear();
    }
}

std::size_t Scene::size() const noexcept
{
    std::size_t total = m_commands.size();
    for (std::vector<Command> const& layer : m_layers)
        total += layer.size();
    return total;
}

void Scene::clear() noexcept
{
    m_commands.clear();
    for (std::vector<Command>& layer : m_layers)
        layer.clear();
    m_open.clear();
}

} // namespace vrel_ui
