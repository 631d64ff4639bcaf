// The help dialog's shortcut tables. Each key cell is a list of
// alternatives, each a list of key boxes joined by " + "; a piece written
// { text } is plain text between boxes. In a description, { b } is bold.

const b = (text) => ({ b: text });
const text = (value) => ({ text: value });
const tab = (name, ...rest) => ['Ir para a aba ', b(name), ...rest];

export const HELP_SECTIONS = [
  ['Navegação Principal (Abas e Feeds)', [
    [[['Alt', '1']], tab('Timeline')],
    [[['Alt', '2']], tab('Notificações')],
    [[['Alt', '3']], tab('Perfil', ' (seu próprio perfil)')],
    [[['Alt', '4']], tab('DMs', ' (Mensagens Diretas)')],
    [[['Alt', '5']], tab('Feeds e Listas')],
    [[['Alt', '6']], tab('Posts Salvos', ' (Bookmarks)')],
    [[['Ctrl', 'F'], ['Alt', '7']], tab('Busca', ' e focar no campo de pesquisa')],
    [[['Alt', 'S'], ['Alt', '8']], tab('Configurações')],
    [[['Ctrl', '1', text(' a '), '8']],
      ['(Na aba Perfil) Alternar entre sub-abas (Posts, Respostas, Mídia, Curtidas, Listas, Pacotes, Seguidores, Seguindo)']],
    [[['Alt', 'Shift', '0']], ['Selecionar o Feed principal (', b('Seguindo'), ') na Timeline']],
    [[['Alt', 'Shift', '1', text(' a '), '9']], ['Selecionar Feeds salvos (do 1º ao 9º) na Timeline']],
  ]],
  ['Ações Globais e do Sistema', [
    [[['Alt', 'F1']], ['Abrir ou fechar este ', b('Menu de Ajuda')]],
    [[['F5']], ['Recarregamento rápido da aba atual']],
    [[['Ctrl', 'Shift', 'E']], ['Alternar entre ', b('Modo Escuro'), ' e ', b('Modo Claro')]],
    [[['Ctrl', 'Shift', 'P']], ['Abrir modal para ir direto a um perfil pelo handle']],
    [[['Esc']], ['Fechar modais abertos ou voltar à lista de conversas em DMs']],
  ]],
  ['Navegação na Lista de Posts (Timeline e Perfis)', [
    [[['J']], ['Avançar foco para o próximo post (para baixo) ou carregar mais posts ao fim da lista']],
    [[['K']], ['Voltar foco para o post anterior (para cima)']],
    [[['.', text(' (Ponto)')]], ['Voltar o foco para o primeiro post no topo da lista']],
    [[['P']], ['Abrir perfil do autor do post focado (ou abrir seletor de perfis citados)']],
    [[['Shift', 'E']], ['Recolher postagens expandidas e recarregar a lista atual']],
    [[['A']], ['Abrir link externo ou o primeiro link encontrado no texto do post focado']],
  ]],
  ['Interação com Publicações (Post focado)', [
    [[['N']], ['Criar nova publicação (abrir modal de composição de post)']],
    [[['X']], ['Excluir a publicação focada (apenas para suas próprias postagens)']],
    [[['L']], ['Curtir ou descurtir o post focado']],
    [[['T']], ['Repostar ou desfazer Repost do post focado']],
    [[['Q']], ['Citar (Quote) o post focado em uma nova publicação']],
    [[['Shift', 'O']], ['Visualizar o post original de uma citação (Quote) em modal']],
    [[['R']], ['Responder ao post focado (ou focar no campo de mensagem do chat em DMs)']],
    [[['E']], ['Expandir e visualizar toda a árvore de diálogo do post focado']],
    [[['V']], ['Reproduzir/pausar o vídeo do post focado (e anunciar descrição alternativa)']],
    [[['Alt', 'C']], ['Copiar a URL/link do post focado no Bluesky para a área de transferência']],
    [[['Shift', 'C']], ['Copiar o texto do post focado para a área de transferência']],
    [[['Shift', 'S']], ['Salvar ou remover a publicação focada dos seus ', b('Posts Salvos'), ' (Bookmarks)']],
    [[['Shift', 'L']], ['Ver lista de usuários que curtiram o post focado']],
    [[['Shift', 'T']], ['Ver lista de usuários que deram Repost no post focado']],
    [[['Shift', 'Q']], ['Ver lista de postagens citando (Quotes) o post focado']],
    [[['Shift', 'R']], ['Ver a thread de respostas do post focado']],
    [[['Alt', 'R']], ['Ocultar ou exibir respostas na Timeline']],
    [[['Alt', 'D']], ['Denunciar a publicação focada ou perfil em exibição']],
  ]],
  ['Ações em Perfis, DMs e Moderação', [
    [[['Ctrl', 'Shift', 'D']], ['Iniciar chat/DM diretamente com o autor do post focado ou perfil aberto']],
    [[['S']], ['Seguir o perfil (quando na aba Perfil)']],
    [[['U']], ['Deixar de seguir o perfil (quando na aba Perfil)']],
    [[['M']], ['Silenciar o autor do post focado (ou o perfil em exibição)']],
    [[['B']], ['Bloquear o autor do post focado (ou o perfil em exibição)']],
    [[['Ctrl', 'Shift', 'R']], ['(Na aba Notificações) Alternar entre exibir todas as notificações ou apenas menções']],
    [[['Ctrl', 'Enter']], ['Publicar post ou enviar no modal de composição']],
    [[['Setas'], ['Enter']], ['Navegar e selecionar itens em listas, menus e modais']],
  ]],
];

function keyCell(alternatives) {
  const cell = document.createElement('td');
  cell.className = 'shortcut-keys';
  alternatives.forEach((tokens, a) => {
    if (a > 0) cell.append(' / ');
    let previousWasBox = false;
    for (const token of tokens) {
      if (typeof token === 'string') {
        if (previousWasBox) cell.append(' + ');
        const box = document.createElement('kbd');
        box.textContent = token;
        cell.append(box);
        previousWasBox = true;
      } else {
        cell.append(token.text);
        previousWasBox = false;
      }
    }
  });
  return cell;
}

function descriptionCell(parts) {
  const cell = document.createElement('td');
  for (const part of parts) {
    if (typeof part === 'string') {
      cell.append(part);
    } else {
      const strong = document.createElement('strong');
      strong.textContent = part.b;
      cell.append(strong);
    }
  }
  return cell;
}

export function renderHelp(container) {
  container.replaceChildren();
  for (const [heading, rows] of HELP_SECTIONS) {
    const section = document.createElement('section');
    section.className = 'shortcuts-section';
    const title = document.createElement('h3');
    title.textContent = heading;
    const table = document.createElement('table');
    table.className = 'shortcuts-table';
    const body = document.createElement('tbody');
    for (const [keys, description] of rows) {
      const row = document.createElement('tr');
      row.append(keyCell(keys), descriptionCell(description));
      body.append(row);
    }
    table.append(body);
    section.append(title, table);
    container.append(section);
  }
}
